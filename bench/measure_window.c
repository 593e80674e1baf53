/* measure_window: one start of an X11 program, watched from outside.
 *
 *   measure_window [-S settle_s] [-I idle_s] [-t timeout_s] [-o log] REGEX -- PROGRAM ARGS...
 *
 * Forks and execs PROGRAM, then:
 *   map_ms      fork -> a new top-level window whose name matches REGEX (POSIX
 *               extended, _NET_WM_NAME else WM_NAME) is viewable. The root
 *               window's MapNotify wakes the watcher, so this is not limited
 *               by a polling interval.
 *   idle        after settle_s, idle_s seconds left alone: voluntary context
 *               switches (wake-ups from sleep) and CPU time (schedstat, ns),
 *               both summed over all threads.
 *   hwm_kb      VmHWM just before the signal.
 *   term_ms     SIGTERM sent -> process reaped (SIGCHLD taken with
 *               sigtimedwait, so microseconds, not a polling interval).
 *   maxrss_kb   ru_maxrss of wait4: the peak over the whole life, shutdown
 *               included (what /usr/bin/time -v calls maximum resident set).
 * Prints one line of key=value words; exit status 0 when the window showed.
 * Only the process it starts is signalled, by its pid.
 * Build: gcc -O2 -o measure_window measure_window.c -lX11
 */
#define _GNU_SOURCE
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <regex.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static Display *dpy;
static regex_t re;
static Atom a_netname, a_utf8;
static Window *pre;
static int npre;

static double now_ms(void)
{
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static void sleep_until(double t_ms)
{
  for (;;) {
    double d = t_ms - now_ms();
    if (d <= 0) return;
    struct timespec ts = {(time_t)(d / 1e3), (long)(((long long)(d * 1e6)) % 1000000000LL)};
    nanosleep(&ts, NULL);
  }
}

static int ignore_x_errors(Display *d, XErrorEvent *e)
{
  (void)d;
  (void)e;
  return 0;   /* windows vanish while we look at them */
}

static char *win_name(Window w)
{
  Atom type;
  int fmt;
  unsigned long n, after;
  unsigned char *p = NULL;
  if (XGetWindowProperty(dpy, w, a_netname, 0, 1024, False, a_utf8, &type, &fmt, &n, &after, &p) == Success &&
      p && n) {
    char *s = strndup((char *)p, n);
    XFree(p);
    return s;
  }
  if (p) XFree(p);
  char *nm = NULL;
  if (XFetchName(dpy, w, &nm) && nm) {
    char *s = strdup(nm);
    XFree(nm);
    return s;
  }
  return NULL;
}

static int is_pre(Window w)
{
  for (int i = 0; i < npre; i++)
    if (pre[i] == w) return 1;
  return 0;
}

/* Viewable windows whose name matches; looks into unnamed ones (window
 * manager frames) down to depth. collect: note them as already there. */
static void scan(Window w, int depth, int collect, Window *found)
{
  Window r, p, *k = NULL;
  unsigned n = 0;
  if (!XQueryTree(dpy, w, &r, &p, &k, &n)) return;
  for (unsigned i = 0; i < n && !*found; i++) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy, k[i], &a) || a.map_state != IsViewable) continue;
    char *nm = win_name(k[i]);
    if (nm) {
      int m = regexec(&re, nm, 0, NULL, 0) == 0;
      free(nm);
      if (m) {
        if (collect) {
          pre = realloc(pre, (npre + 1) * sizeof *pre);
          pre[npre++] = k[i];
        } else if (!is_pre(k[i])) {
          *found = k[i];
        }
      }
    } else if (depth > 1) {
      scan(k[i], depth - 1, collect, found);
    }
  }
  if (k) XFree(k);
}

/* Sums over /proc/pid/task/<tid>: voluntary and involuntary context switches
 * (status) and CPU time in ns (schedstat's first field). */
static void threads(pid_t pid, long long *vol, long long *invol, long long *cpu_ns, int *count)
{
  char dn[64];
  snprintf(dn, sizeof dn, "/proc/%d/task", pid);
  DIR *d = opendir(dn);
  struct dirent *e;
  *vol = *invol = *cpu_ns = 0;
  *count = 0;
  while (d && (e = readdir(d))) {
    if (e->d_name[0] == '.') continue;
    char f[400], line[256];
    (*count)++;
    snprintf(f, sizeof f, "%s/%s/status", dn, e->d_name);
    FILE *fp = fopen(f, "r");
    if (fp) {
      while (fgets(line, sizeof line, fp)) {
        if (!strncmp(line, "voluntary_ctxt_switches:", 24)) *vol += atoll(line + 24);
        else if (!strncmp(line, "nonvoluntary_ctxt_switches:", 27)) *invol += atoll(line + 27);
      }
      fclose(fp);
    }
    snprintf(f, sizeof f, "%s/%s/schedstat", dn, e->d_name);
    fp = fopen(f, "r");
    if (fp) {
      long long ns = 0;
      if (fscanf(fp, "%lld", &ns) == 1) *cpu_ns += ns;
      fclose(fp);
    }
  }
  if (d) closedir(d);
}

static long status_kb(pid_t p, const char *key)
{
  char f[64], line[256];
  snprintf(f, sizeof f, "/proc/%d/status", p);
  FILE *fp = fopen(f, "r");
  if (!fp) return -1;
  long v = -1;
  size_t kl = strlen(key);
  while (fgets(line, sizeof line, fp))
    if (!strncmp(line, key, kl) && line[kl] == ':') {
      v = atol(line + kl + 1);
      break;
    }
  fclose(fp);
  return v;
}

static void usage(void)
{
  fprintf(stderr, "usage: measure_window [-S settle_s] [-I idle_s] [-t timeout_s] [-o log] REGEX -- PROGRAM ARGS...\n");
  exit(2);
}

int main(int argc, char **argv)
{
  const char *logf = "/dev/null";
  double settle_s = 1, idle_s = 5, timeout_s = 30;
  int o;
  while ((o = getopt(argc, argv, "+S:I:t:o:")) != -1) switch (o) {
    case 'S': settle_s = atof(optarg); break;
    case 'I': idle_s = atof(optarg); break;
    case 't': timeout_s = atof(optarg); break;
    case 'o': logf = optarg; break;
    default: usage();
  }
  if (argc - optind < 2) usage();
  const char *pattern = argv[optind];
  int ai = optind + 1;
  if (!strcmp(argv[ai], "--")) ai++;
  if (ai >= argc) usage();
  char **cmd = argv + ai;
  if (regcomp(&re, pattern, REG_EXTENDED | REG_NOSUB)) {
    fprintf(stderr, "bad regex\n");
    return 2;
  }
  if (!(dpy = XOpenDisplay(NULL))) {
    fprintf(stderr, "cannot open display\n");
    return 2;
  }
  XSetErrorHandler(ignore_x_errors);
  a_netname = XInternAtom(dpy, "_NET_WM_NAME", False);
  a_utf8 = XInternAtom(dpy, "UTF8_STRING", False);
  Window root = DefaultRootWindow(dpy), found = 0;
  XSelectInput(dpy, root, SubstructureNotifyMask);   /* a top-level map wakes us */
  scan(root, 2, 1, &found);
  XSync(dpy, True);

  sigset_t chld;
  sigemptyset(&chld);
  sigaddset(&chld, SIGCHLD);
  sigprocmask(SIG_BLOCK, &chld, NULL);
  int fd = open(logf, O_WRONLY | O_CREAT | O_APPEND, 0644);

  double t0 = now_ms();
  pid_t pid = fork();
  if (pid == 0) {
    sigprocmask(SIG_UNBLOCK, &chld, NULL);
    close(ConnectionNumber(dpy));
    int nul = open("/dev/null", O_RDONLY);
    dup2(nul, 0);
    if (fd >= 0) {
      dup2(fd, 1);
      dup2(fd, 2);
    }
    execvp(cmd[0], cmd);
    _exit(127);
  }
  if (fd >= 0) close(fd);

  Window win = 0;
  int status = 0;
  struct rusage ru;
  memset(&ru, 0, sizeof ru);
  double t_map = 0, deadline = t0 + timeout_s * 1e3;
  struct pollfd pfd = {ConnectionNumber(dpy), POLLIN, 0};
  for (;;) {
    scan(root, 2, 0, &win);
    if (win) {
      t_map = now_ms();
      break;
    }
    if (wait4(pid, &status, WNOHANG, &ru) == pid) {
      printf("result=EXITED_BEFORE_MAP after_ms=%.1f\n", now_ms() - t0);
      return 1;
    }
    if (now_ms() > deadline) {
      kill(pid, SIGKILL);
      wait4(pid, &status, 0, &ru);
      printf("result=TIMEOUT\n");
      return 1;
    }
    if (XQLength(dpy) == 0) poll(&pfd, 1, 5);
    while (XPending(dpy)) {
      XEvent ev;
      XNextEvent(dpy, &ev);
    }
  }

  sleep_until(t_map + settle_s * 1e3);
  long long vol0, inv0, ns0, vol1, inv1, ns1;
  int nthreads0, nthreads1;
  double w0 = now_ms();
  threads(pid, &vol0, &inv0, &ns0, &nthreads0);
  sleep_until(w0 + idle_s * 1e3);
  threads(pid, &vol1, &inv1, &ns1, &nthreads1);
  double w1 = now_ms();
  long hwm = status_kb(pid, "VmHWM");
  XWindowAttributes a;
  int still = XGetWindowAttributes(dpy, win, &a) && a.map_state == IsViewable;

  double t_term = now_ms();
  kill(pid, SIGTERM);
  const char *how = "term";
  struct timespec ts = {5, 0};
  if (sigtimedwait(&chld, NULL, &ts) < 0) {
    kill(pid, SIGKILL);
    how = "kill-after-5s";
  }
  wait4(pid, &status, 0, &ru);
  double t_exit = now_ms();
  char st[32];
  if (WIFEXITED(status)) snprintf(st, sizeof st, "exit%d", WEXITSTATUS(status));
  else snprintf(st, sizeof st, "sig%d", WTERMSIG(status));
  double wall = (w1 - w0) / 1e3;
  printf("result=OK map_ms=%.2f idle_s=%.3f wakeups=%lld wakeups_per_s=%.2f involuntary=%lld idle_cpu_ms=%.3f "
         "idle_cpu_pct=%.4f threads=%d hwm_kb=%ld maxrss_kb=%ld term_ms=%.3f close=%s status=%s still_mapped=%d\n",
         t_map - t0, wall, vol1 - vol0, (vol1 - vol0) / wall, inv1 - inv0, (ns1 - ns0) / 1e6,
         (ns1 - ns0) / 1e7 / wall, nthreads1, hwm, ru.ru_maxrss, t_exit - t_term, how, st, still);
  return 0;
}
