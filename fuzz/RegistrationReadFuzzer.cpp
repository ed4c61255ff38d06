// The device server's registration pipe on raw reads: the bytes of one write
// to it, cut to the server's read size, judged as the server judges them
// before it opens any pipe the sender names.
//
// Input: a u32 sender process id, then the bytes of one write.
// Oracles: an accepted read names exactly "ClientReadPipe<pid>", a name of
// letters and digits only, and begins with the registration message built
// for it; a refused one names no pipe; a read that begins with the sender's
// own registration is accepted; only a whole registration message is refused
// for its name.

#include <algorithm>
#include <cctype>
#include <vector>

#include "DeviceServerModule/protocol/PipeProtocol.h"
#include "common/FuzzInput.h"

namespace {

using fuzz::Same;

// True when the bytes begin with the whole registration message of `name`;
// its two trailer bytes must be there, of any value.
bool HoldsRegistrationOf(std::span<const uint8_t> bytes, const std::string& name)
{
    const auto message = ipc::BuildRegisterClient(name).value();
    const size_t head = message.size() - ipc::kTrailerSize;
    return bytes.size() >= message.size() && Same(bytes.first(head), std::span(message).first(head));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::FuzzInput in(data, size);
    const long pid = static_cast<long>(in.U32() & 0x7FFFFFFF);
    const auto write = in.Rest();
    // A longer write comes out of the server's read in parts; only the first is judged.
    const auto read = write.first(std::min(write.size(), ipc::kPipeBufferSize));

    const auto result = ipc::ReadRegistration(read, pid);
    switch (result.refusal) {
    case ipc::RegistrationRefusal::None: {
        const std::string& name = result.clientPipeName;
        FUZZ_CHECK(name == ipc::ClientPipeName(pid), "a name other than the sender's own accepted");
        const std::string server = ipc::ServerPipeName(name);
        FUZZ_CHECK(std::all_of(server.begin(), server.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }),
                   "an accepted name makes a pipe name of other characters");
        FUZZ_CHECK(HoldsRegistrationOf(read, name), "accepted bytes are no registration of that name");
        break;
    }
    case ipc::RegistrationRefusal::NotSendersOwnName: {
        FUZZ_CHECK(result.clientPipeName.empty(), "a refusal names a pipe");
        const auto length = read.size() >= ipc::kHeaderSize ? static_cast<size_t>(read[2] | (read[3] << 8)) : 0;
        FUZZ_CHECK(read.size() >= ipc::kHeaderSize && read[0] == IPC_REGISTER_CLIENT && read[1] == 0 &&
                       read.size() >= length + ipc::kOverhead,
                   "a name refused in what is no whole registration message");
        break;
    }
    case ipc::RegistrationRefusal::NotWholeRegistration:
        FUZZ_CHECK(result.clientPipeName.empty(), "a refusal names a pipe");
        break;
    }
    if (pid > 0 && HoldsRegistrationOf(read, ipc::ClientPipeName(pid))) {
        FUZZ_CHECK(result.refusal == ipc::RegistrationRefusal::None, "the sender's own registration refused");
    }
    return 0;
}
