/*
 * Builds and answers the protocol's text requests. The builders put a number straight after the
 * command letters. The two answer methods match a received text by its leading letters and read
 * the following number with parseInt64 or parseInt32. They then fill the reply from the host's
 * clock and beat grid, or pass chat and beat updates on to the shared chat line and to host
 * notifications. A malformed number or an unknown command gives false. A well-formed number the
 * grid does not hold gives only a log line and an empty reply.
 */
#include "network/NetworkCommands.h"

#include "framework/Log.h"

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

// A text shorter than the prefix compares unequal, because compare uses only what the text holds:
// "TI" never matches "TIME".
bool startsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// 32 bytes hold the longest int64, which is 20 characters with its minus sign, plus the
// terminator.
std::string formatInt64(std::int64_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "%" PRId64, value);
    return text;
}

}  // namespace

bool NetworkCommands::parseInt64(const char* text, std::int64_t& value) {
    const char* at = text;
    while (std::isspace(static_cast<unsigned char>(*at))) ++at;
    bool negative = false;
    if (*at == '+' || *at == '-') negative = *at++ == '-';
    if (!std::isdigit(static_cast<unsigned char>(*at))) return false;
    // Accumulated as a negative number, which reaches the smallest int64.
    std::int64_t result = 0;
    constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    for (; std::isdigit(static_cast<unsigned char>(*at)); ++at) {
        const int digit = *at - '0';
        // Rejects a step whose result*10 - digit would fall below the minimum. The division
        // truncates toward zero. At -922337203685477580, digit 8 passes and lands exactly on the
        // minimum. Digit 9 gives a bound of -922337203685477579 and fails.
        if (result < (lowest + digit) / 10) return false;
        result = result * 10 - digit;
    }
    if (!negative) {
        // Only a leading minus may keep the minimum. "9223372036854775808" reaches it but has no
        // positive value, so it fails.
        if (result == lowest) return false;
        result = -result;
    }
    value = result;
    return true;
}

bool NetworkCommands::parseInt32(const char* text, std::int32_t& value) {
    std::int64_t wide = 0;
    // Parsing at 64 bits lets 2147483648 fail the range check instead of wrapping.
    if (!parseInt64(text, wide) || wide < std::numeric_limits<std::int32_t>::min() ||
        wide > std::numeric_limits<std::int32_t>::max()) {
        return false;
    }
    value = static_cast<std::int32_t>(wide);
    return true;
}

bool NetworkCommands::parseBeatReply(const std::string& text, std::int64_t& position, std::int32_t& length) {
    const char* at = text.c_str();
    if (!parseInt64(at, position)) return false;
    while (std::isspace(static_cast<unsigned char>(*at))) ++at;
    // parseInt64 does not say where it stopped, so this repeats its walk over blanks, sign and
    // digits. For example, "4410 -2" gives position 4410 and length -2. A missing length fails for
    // lack of a digit.
    if (*at == '+' || *at == '-') ++at;
    while (std::isdigit(static_cast<unsigned char>(*at))) ++at;
    return parseInt32(at, length);
}

// There is no separator: 4410 gives "PIB4410", which answerAsServer reads from the fourth
// character on.
std::string NetworkCommands::beatIndexAtRequest(std::int64_t sampleTime) { return "PIB" + formatInt64(sampleTime); }
std::string NetworkCommands::beatRequest(int index) { return "GB" + std::to_string(index); }
std::string NetworkCommands::updateRequest(int index) { return "UPD" + std::to_string(index); }

bool NetworkCommands::answerAsServer(const AddressIPv4& peer, const std::string& text, std::string& reply) {
    reply.clear();
    if (startsWith(text, "TALK")) {
        chat_.set(peer.toString() + " [client]: " + text.substr(4));
        host_.notifyMainWindow(0, 0);
    } else if (startsWith(text, "TIME")) {
        reply = formatInt64(host_.currentSampleTime());
    } else if (startsWith(text, "IBEAT")) {
        reply = std::to_string(host_.currentBeatIndex());
    } else if (startsWith(text, "PIB")) {
        std::int64_t time = 0;
        int index = 0;
        // An unparsable number puts the request outside the protocol, so the connection closes. A
        // parsed time outside the grid only gets an empty reply.
        if (!parseInt64(text.c_str() + 3, time)) {
            logMessage("Malformed number received: " + text.substr(0, 64), __FILE__, __LINE__);
            return false;
        }
        if (!host_.tryBeatIndexAt(time, index)) {
            logMessage("Time outside the held beats received: " + text.substr(0, 64), __FILE__, __LINE__);
        } else {
            reply = std::to_string(index);
        }
    } else if (startsWith(text, "GB")) {
        std::int32_t index = 0;
        TrackBeat beat;
        if (!parseInt32(text.c_str() + 2, index)) {
            logMessage("Malformed number received: " + text.substr(0, 64), __FILE__, __LINE__);
            return false;
        }
        if (!host_.tryBeatAt(index, beat)) {
            logMessage("Beat outside the held beats received: " + text.substr(0, 64), __FILE__, __LINE__);
        } else {
            // One blank between position and length, the form parseBeatReply reads.
            reply = formatInt64(beat.position) + " " + std::to_string(beat.length);
        }
    } else {
        logMessage("Unknown command received.", __FILE__, __LINE__);
        return false;
    }
    return true;
}

bool NetworkCommands::answerAsClient(int beatOffset, const std::string& text, std::string& reply) {
    reply.clear();
    if (startsWith(text, "TALK")) {
        chat_.set("[server]: " + text.substr(4));
        host_.notifyMainWindow(0, 0);
    } else if (startsWith(text, "UPD")) {
        std::int32_t remote = 0;
        TrackBeat beat;
        if (!parseInt32(text.c_str() + 3, remote)) {
            logMessage("Malformed number received: " + text.substr(0, 64), __FILE__, __LINE__);
            return false;
        }
        // The sum is taken in 64 bits so that a remote index near the int32 limits cannot
        // overflow. For example, remote 100 with beatOffset -3 becomes local beat 97, which kind 2
        // then carries.
        const std::int64_t local = static_cast<std::int64_t>(remote) + beatOffset;
        if (local < std::numeric_limits<std::int32_t>::min() || local > std::numeric_limits<std::int32_t>::max() ||
            !host_.tryBeatAt(static_cast<int>(local), beat)) {
            logMessage("Beat update outside the held beats received: " + text.substr(0, 64), __FILE__, __LINE__);
        } else {
            host_.notifyMainWindow(2, static_cast<int>(local));
        }
    } else {
        logMessage("Unknown command received.", __FILE__, __LINE__);
        return false;
    }
    return true;
}

// Leave notices share the chat line with TALK text and post kind 0 so it is shown.
void NetworkCommands::clientLeft(const AddressIPv4& peer) {
    chat_.set(peer.toString() + " [client] <closed>");
    host_.notifyMainWindow(0, 0);
}

void NetworkCommands::serverLeft() {
    chat_.set("[server] <closed>");
    host_.notifyMainWindow(0, 0);
}
