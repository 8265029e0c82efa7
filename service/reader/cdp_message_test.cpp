#include "reader/cdp_message.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace orvane;

namespace {

// What a frame decodes to, in a few words: "reply 7: {...}", "reply 7 error: text", "event m [s]: {...}"
// or "nothing".
std::string summary(std::string_view frame) {
    auto message = cdp::decodeMessage(frame);
    if (auto* reply = std::get_if<cdp::Reply>(&message)) {
        if (!reply->result) return "reply " + std::to_string(reply->id) + " error: " + reply->result.error().message;
        return "reply " + std::to_string(reply->id) + ": " + reply->result->dump();
    }
    if (auto* event = std::get_if<cdp::Event>(&message))
        return "event " + event->method + " [" + event->sessionId + "]: " + event->params.dump();
    return "nothing";
}

struct Case {
    const char* frame;
    const char* expected;
    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.frame; }
};

class DecodeMessage : public ::testing::TestWithParam<Case> {};

TEST_P(DecodeMessage, GivesTheReplyTheEventOrNothing) {
    EXPECT_EQ(summary(GetParam().frame), GetParam().expected) << GetParam().frame;
}

INSTANTIATE_TEST_SUITE_P(
    Frames, DecodeMessage,
    ::testing::Values(
        Case{R"({"id":7,"result":{"a":1}})", R"(reply 7: {"a":1})"},
        Case{R"({"id":7})", "reply 7: {}"},
        Case{R"({"id":8,"error":{"code":-32000,"message":"No target","data":"frame 3"}})",
             "reply 8 error: No target (frame 3)"},
        Case{R"({"id":8,"error":{"code":1}})", "reply 8 error: error"},
        Case{R"({"id":8,"error":"gone"})", R"(reply 8 error: "gone")"},
        // An error whose message is not a text is given whole instead of stopping the connection.
        Case{R"({"id":8,"error":{"message":5}})", R"(reply 8 error: {"message":5})"},
        Case{R"({"id":8,"error":{"message":["a"],"data":"d"}})", R"(reply 8 error: {"data":"d","message":["a"]})"},
        Case{R"({"method":"Target.targetCreated","params":{"x":1}})", R"(event Target.targetCreated []: {"x":1})"},
        Case{R"({"method":"Page.loadEventFired","sessionId":"S1"})", "event Page.loadEventFired [S1]: {}"},
        // A session named by anything but a text belongs to no session the reader has: left alone,
        // where it used to end the program.
        Case{R"({"method":"Page.loadEventFired","sessionId":5})", "nothing"},
        Case{R"({"method":"Page.loadEventFired","sessionId":null})", "nothing"},
        Case{R"({"id":"7","result":{}})", "nothing"},
        Case{R"({"method":3})", "nothing"},
        Case{"[1,2]", "nothing"},
        Case{"{\"id\":", "nothing"},
        Case{"", "nothing"}));

} // namespace

namespace {

TEST(DroppedUnread, OnlyThePagesConsoleAndExceptionEvents) {
    const std::pair<const char*, bool> cases[] = {
        {R"({"method":"Runtime.consoleAPICalled","params":{"args":[]},"sessionId":"S"})", true},
        {R"({"method":"Runtime.exceptionThrown","params":{}})", true},
        {R"({"method":"Runtime.exceptionRevoked","params":{}})", true},
        {R"({"method":"Runtime.bindingCalled","params":{}})", false},
        {R"({"method":"Runtime.consoleAPICalledSoon","params":{}})", false},
        // A reply whose value holds the same words stays.
        {R"({"id":3,"result":{"result":{"type":"string","value":"{\"method\":\"Runtime.consoleAPICalled\""}}})", false},
        {R"( {"method":"Runtime.consoleAPICalled"})", false},
        {"", false},
    };
    for (auto [frame, dropped] : cases) EXPECT_EQ(orvane::cdp::droppedUnread(frame), dropped) << frame;
}

} // namespace
