// motion_node: the motion check's operations (motion.h) on an event node,
// through the kernel's own force-feedback calls (EVIOCSFF, EV_FF writes,
// EVIOCRMFF) and positions read with EVIOCGABS. The node is opened for the
// check and closed after it, which makes the kernel erase every effect this
// file uploaded.
#pragma once

#include <cstdint>
#include <linux/input.h>

#include "diagnose/motion.h"

// One node under check. Fill path; the rest is the operations' own.
struct MOTION_NODE {
    const char* path; // "/dev/input/event5"
    int fd;
    int32_t lost; // 1: the kernel answered ENODEV
    unsigned long abs[ABS_MAX / (8 * sizeof(unsigned long)) + 1];
    unsigned long ff[FF_MAX / (8 * sizeof(unsigned long)) + 1];
};

// The operations; their context is a MOTION_NODE.
const MOTION_DEVICE_OPS* motion_NodeOps(void);

// motion_Run on the event node at path.
int32_t motion_RunNode(const char* path, MOTION_WAIT wait, MOTION_NUDGE nudge, MOTION_RESULT* result);
