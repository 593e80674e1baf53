#include "diagnose/report.h"

#include "diagnose/diagdev.h"
#include "diagnose/doctor.h"

namespace {

const char* Bool(int32_t flag) { return flag != 0 ? "true" : "false"; }

void Key(const char* name, const char* text, FILE* out)
{
    std::fprintf(out, "\"%s\":", name);
    doctor_JsonString(text, out);
}

// The udev tags, space-separated in the record, as a JSON list.
void TagList(const char* tags, FILE* out)
{
    std::fputc('[', out);
    int32_t listed = 0;
    const char* at = tags;
    while (*at != '\0') {
        while (*at == ' ') at++;
        if (*at == '\0') break;
        const char* end = at;
        while (*end != '\0' && *end != ' ') end++;
        std::fprintf(out, "%s\"%.*s\"", listed++ > 0 ? "," : "", static_cast<int>(end - at), at);
        at = end;
    }
    std::fputc(']', out);
}

} // namespace

int32_t report_Write(const REPORT_STICK* stick, const char* programVersion, const char* checkJson,
                     const char* motionJson, FILE* out)
{
    if (stick == nullptr || programVersion == nullptr || out == nullptr) return -1;
    // Both records are large: they live with the program, not on the stack.
    static DIAGDEV device;
    static DOCTOR_VERDICT verdict;
    diagdev_Collect(stick->node != nullptr && stick->node[0] != '\0' ? stick->node : nullptr, &device);
    if (device.isHid != 0) doctor_Examine(device.descriptor, device.descriptorLength, &verdict);

    std::fprintf(out, "{\"format\":\"stickwise-report\",\"version\":%d,", REPORT_FORMAT_VERSION);
    std::fprintf(out, "\"program\":\"stickwise %s\",", programVersion);
    Key("kernel", device.kernel, out);

    std::fprintf(out, ",\"device\":{\"index\":%d,", stick->index);
    Key("name", stick->name != nullptr ? stick->name : "", out);
    std::fputc(',', out);
    Key("inputName", device.name, out);
    std::fputc(',', out);
    Key("node", device.node, out);
    std::fputc(',', out);
    Key("phys", device.phys, out);
    std::fprintf(out, ",\"bustype\":\"%04x\",\"vendor\":\"%04x\",\"product\":\"%04x\",\"version\":\"%04x\",",
                 device.bustype, device.vendor, device.product, device.version);
    Key("driver", device.driver, out);
    std::fputc(',', out);
    Key("busDriver", device.busDriver, out);
    std::fputc(',', out);
    Key("sysfsPath", device.hidPath[0] != '\0' ? device.hidPath : device.inputPath, out);
    std::fprintf(out, ",\"axes\":%d,\"buttons\":%d,\"hats\":%d,\"forceFeedback\":%s,\"kinds\":[", stick->axes,
                 stick->buttons, stick->hats, Bool(stick->forceFeedback));
    for (int32_t i = 0; i < REPORT_MAX_KINDS && stick->kinds[i] != nullptr; i++) {
        if (i > 0) std::fputc(',', out);
        doctor_JsonString(stick->kinds[i], out);
    }
    std::fprintf(out, "],\"effectSlots\":%d,\"gain\":%s,\"autocentre\":%s}", stick->effectSlots, Bool(stick->hasGain),
                 Bool(stick->hasAutoCenter));

    std::fputs(",\"permissions\":{", out);
    if (device.nodeMode >= 0)
        std::fprintf(out, "\"mode\":\"%04o\",", device.nodeMode);
    else
        std::fputs("\"mode\":null,", out);
    Key("owner", device.nodeOwner, out);
    std::fputc(',', out);
    Key("group", device.nodeGroup, out);
    std::fprintf(out, ",\"readable\":%s,\"writable\":%s,\"udevRecord\":%s,\"udevTags\":", Bool(device.readable),
                 Bool(device.writable), Bool(device.udevKnown));
    TagList(device.udevTags, out);
    std::fputc('}', out);

    std::fprintf(out, ",\"descriptor\":{\"bytes\":%d,\"hex\":\"", device.descriptorLength);
    for (int32_t i = 0; i < device.descriptorLength; i++)
        std::fprintf(out, "%s%02x", i > 0 ? " " : "", device.descriptor[i]);
    std::fputs("\"},\"doctor\":", out);
    if (device.isHid != 0)
        doctor_PrintJson(&verdict, out);
    else
        std::fputs("null", out);
    std::fprintf(out, ",\"check\":%s,\"motion\":%s}\n", checkJson != nullptr ? checkJson : "null",
                 motionJson != nullptr ? motionJson : "null");
    return std::ferror(out) != 0 ? -1 : 0;
}
