// Fuzz target: an access point's output cut into reads, through the reply
// stream and the read chain's parsers. No block holds a prompt line, the
// stream never takes more than its room, and the settings read stay
// terminated inside their fields.
//
// Input: one byte giving the read size (1 to 64), then the bytes the access
// point sends.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/FuzzInput.h"
#include "devicelogic/logic/accesspoint/APFakes.h"
#include "devicelogic/logic/accesspoint/CAPReplyParser.h"
#include "devicelogic/logic/accesspoint/CAPReplyStream.h"
#include "devicelogic/logic/accesspoint/CAPSessions.h"

namespace {

bool HasPromptLine(std::string_view text)
{
    for (size_t at = text.find("READY>\n"); at != std::string_view::npos; at = text.find("READY>\n", at + 1)) {
        if (at == 0 || text[at - 1] == '\n') {
            return true;
        }
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 20000) {
        return 0;
    }
    const size_t readSize = data[0] % 64 + 1;
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);

    CExclusiveLock apLock;
    aptest::FakeInterfaceInfo interfaces;
    CStatusReporter status;
    CAPCommandLog log;
    CAPSessions sessions(apLock, interfaces, status, log);
    CAPReplyParser parser(sessions);
    std::lock_guard lock(apLock);
    sDeviceInfoEx seed;
    seed.apMac = aptest::Mac(0x00, 0x1B, 0x21, 0x0B, 0x00, 0x10);
    auto entry = sessions.Insert(seed);
    entry->record.telnet.state = AP_SESSION_READY;
    entry->record.telnet.mode = AP_MODE_GET;

    CAPReplyStream stream;
    while (!rest.empty()) {
        const size_t room = stream.Room();
        const size_t take = std::min({readSize, rest.size(), room});
        FUZZ_CHECK(stream.Append(rest.substr(0, take)) == take, "the stream did not take what fitted its room");
        rest.remove_prefix(take);
        while (auto block = stream.NextBlock()) {
            FUZZ_CHECK(!HasPromptLine(block->text), "a block holds a prompt line");
            FUZZ_CHECK(block->logged.starts_with(block->text), "the logged text does not start with the block");
            parser.ProcessAPResponse(&entry->record, block->text);
            const sAPConfigInfo& c = entry->record.config;
            FUZZ_CHECK(c.ssid[sizeof c.ssid - 1] == '\0' && c.authType[sizeof c.authType - 1] == '\0' &&
                       c.passPhrase[sizeof c.passPhrase - 1] == '\0' &&
                       c.authParameter[sizeof c.authParameter - 1] == '\0',
                       "a setting read is not terminated inside its field");
        }
        (void)stream.HasByeLine();
        if (stream.Full()) {
            stream.Clear(); // the session would end here
        }
    }
    return 0;
}
