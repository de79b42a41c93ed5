// libFuzzer target: any bytes as the editor's session file. They give a state or a
// SessionError; a state that was read survives being written and read again unchanged,
// because the editor writes back what it restored.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "editor/document/session_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    SessionState state;
    try {
        state = decodeSession(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const SessionError&) {
        return 0;
    }
    const QByteArray written = encodeSession(state);
    // Throws (and so aborts the run) when the written file would not load.
    const SessionState back =
        decodeSession(std::string_view(written.constData(), std::size_t(written.size())));
    if (!(back == state)) {
        __builtin_trap();
    }
    return 0;
}
