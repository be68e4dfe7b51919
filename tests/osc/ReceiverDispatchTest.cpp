// The dispatch of decoded datagrams to listeners and the message log's lines.
#include "OscWire.h"
#include "core/ConfigMessageQueue.h"
#include "osc/ReceiverUdp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace lwtest;
using gm::ConfigMessageQueue;
using gm::ReceiverBase;
using gm::ReceiverUdp;

namespace {

struct Line {
    std::string text;
    int kind;
    // Equality and the stream operator below let EXPECT_EQ compare whole vectors of lines and
    // print readable differences.
    bool operator==(const Line& o) const { return text == o.text && kind == o.kind; }
};
std::ostream& operator<<(std::ostream& os, const Line& l) { return os << l.kind << " \"" << l.text << "\""; }

std::vector<Line> linesOf(ConfigMessageQueue& log)
{
    std::vector<Line> out;
    for (const auto& m : log.copyMessages())
        out.push_back({m.text, m.kind});
    return out;
}

// A receiver with the listener layout of the application: a catch-all on the brand word and a
// few exact addresses, each call recorded.
struct Fixture {
    // The listeners hold this fixture's address, so a fixture must stay where it was made. The
    // address pointers captured by value point to string literals and stay valid.
    Fixture()
    {
        receiver.setMessageLog(log);
        receiver.setPrefixListener("glimra", [this](const std::string& a) { calls.push_back("prefix " + a); });
        for (const char* address : {"/glimra/start", "/glimra/stop"})
            receiver.addListener(address, [this, address](const gm::OscMessage& m) {
                calls.push_back(std::string(address) + " from " + m.senderAddress + ":" + std::to_string(m.senderPort));
            });
    }
    // Hands the bytes over directly with a made-up sender, so no socket takes part and the sender
    // in the recorded calls is predictable.
    void dispatch(const Bytes& bytes) { receiver.dispatchMethods(bytes.data(), bytes.size(), "10.0.0.9", 9000); }

    std::shared_ptr<ConfigMessageQueue> log = std::make_shared<ConfigMessageQueue>();
    ReceiverUdp receiver {0};
    std::vector<std::string> calls;
};

} // namespace

TEST(ReceiverDispatch, MessageTextNamesEveryType)
{
    // Types with a printed value end in a space after it, while time tag, blob, MIDI, null and
    // impulse show only their name. The spaces are part of the expected text. The last case shows
    // that a float is written with six significant digits.
    const struct {
        Bytes bytes;
        std::string text;
    } cases[] = {
        {OscOut("/glimra/start").i(1).i(2000).bytes(),
         ">>> /glimra/start args(2)   INTEGER_32 : 1  INTEGER_32 : 2000 "},
        {OscOut("/x").f(1.5f).s("abc").bytes(), ">>> /x args(2)   FLOAT : 1.5  STRING : abc "},
        {OscOut("/glimra/start/1").bytes(), ">>> /glimra/start/1 args(0)  "},
        {OscOut("/x").tag('T').tag('F').t(5).bytes(), ">>> /x args(3)   BOOL_T : 1  BOOL_F : 0  TIME_TAG"},
        {OscOut("/x").d(0.125).h(-9).c('q').bytes(), ">>> /x args(3)   DOUBLE : 0.125  INTEGER_64 : -9  CHAR : q "},
        {OscOut("/x").b({1}).m(7).tag('N').tag('I').bytes(), ">>> /x args(4)   BLOB MIDI NULL_T IMPULSE"},
        {OscOut("/x").f(1.0f / 3.0f).bytes(), ">>> /x args(1)   FLOAT : 0.333333 "},
    };
    for (const auto& c : cases) {
        const auto messages = platform::decodeOscPacket(c.bytes.data(), c.bytes.size());
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(ReceiverBase::messageToText(messages[0]), c.text);
    }
    // OscOut has no method for a symbol, so this message is put together by hand; its type has no
    // name in the log text.
    gm::OscMessage symbol;
    symbol.address = "/s";
    platform::OscArgument unknown;
    unknown.type = platform::OscArgType::symbol;
    symbol.args.push_back(unknown);
    EXPECT_EQ(ReceiverBase::messageToText(symbol), ">>> /s args(1)   Unknown ArgType");
}

TEST(ReceiverDispatch, RoutesExactAddressesCatchAllAndUnknownOnes)
{
    // An exact listener wins over the catch-all: "/glimra/start" contains the brand word but is
    // recorded once, without a prefix call. The catch-all takes the word in any segment. The
    // second "/other" leaves neither a ">>>" line nor a notice.
    const struct {
        const char* name;
        std::vector<std::string> addresses; // sent in this order, one datagram each
        std::vector<std::string> calls;
        std::vector<Line> lines;
    } cases[] = {
        {"exact address only to its listener", {"/glimra/start"},
         {"/glimra/start from 10.0.0.9:9000"}, {{">>> /glimra/start args(0)  ", 0}}},
        {"longer address to the catch-all, every time", {"/glimra/start/1", "/glimra/start/1"},
         {"prefix /glimra/start/1", "prefix /glimra/start/1"},
         {{">>> /glimra/start/1 args(0)  ", 0}, {">>> /glimra/start/1 args(0)  ", 0}}},
        {"brand word in a later segment", {"/show/glimra/x"}, {"prefix /show/glimra/x"},
         {{">>> /show/glimra/x args(0)  ", 0}}},
        {"unknown address written once, then dropped", {"/other", "/other", "/glimra/stop"},
         {"/glimra/stop from 10.0.0.9:9000"},
         {{">>> /other args(0)  ", 0},
          {"Message: /other doesn't have a listener. Disregarding.", 2},
          {">>> /glimra/stop args(0)  ", 0}}},
    };
    for (const auto& c : cases) {
        // The receiver remembers the addresses it disregards, so each case needs a new one.
        Fixture f;
        for (const std::string& a : c.addresses)
            f.dispatch(OscOut(a).bytes());
        EXPECT_EQ(f.calls, c.calls) << c.name;
        EXPECT_EQ(linesOf(*f.log), c.lines) << c.name;
    }
}

TEST(ReceiverDispatch, BundleMessagesInOrderAndMalformedDatagramsLeaveNoLine)
{
    Fixture f;
    f.dispatch(bundle({OscOut("/glimra/stop").bytes(), OscOut("/glimra/start").i(3).bytes()}));
    EXPECT_EQ(f.calls, (std::vector<std::string> {"/glimra/stop from 10.0.0.9:9000", "/glimra/start from 10.0.0.9:9000"}));
    EXPECT_EQ(linesOf(*f.log), (std::vector<Line> {{">>> /glimra/stop args(0)  ", 0},
                                                  {">>> /glimra/start args(1)   INTEGER_32 : 3 ", 0}}));
    Bytes truncated = OscOut("/glimra/start").i(3).bytes();
    // Removes one byte of the integer's four; the address is intact and has a listener, yet
    // neither the log nor the listener sees the message.
    truncated.resize(truncated.size() - 1);
    f.dispatch(truncated);
    f.dispatch({'x', 0, 0, 0});
    EXPECT_EQ(f.log->size(), 2u);
    EXPECT_EQ(f.calls.size(), 2u);
}

TEST(ReceiverDispatch, CapsTheDisregardedAddressesTheLogAndLongTexts)
{
    Fixture f;
    for (size_t n = 0; n < ReceiverBase::maxDisregardedAddresses; ++n)
        f.dispatch(OscOut("/u" + std::to_string(n)).bytes());
    // Each unknown address costs two lines, its ">>>" line and its notice. The log's own limit has
    // to be larger than this for the count to hold.
    ASSERT_EQ(f.log->size(), 2 * ReceiverBase::maxDisregardedAddresses);
    // The first address past the cap adds only the final notice and the second adds nothing, which
    // makes the one extra line expected below.
    f.dispatch(OscOut("/past1").bytes());
    f.dispatch(OscOut("/past2").bytes());
    auto lines = linesOf(*f.log);
    ASSERT_EQ(lines.size(), 2 * ReceiverBase::maxDisregardedAddresses + 1);
    EXPECT_EQ(lines.back(), (Line {"Too many addresses without a listener; disregarding the rest.", 2}));
    // Known addresses still work past the cap.
    f.dispatch(OscOut("/glimra/stop").bytes());
    EXPECT_EQ(f.calls.back(), "/glimra/stop from 10.0.0.9:9000");

    // The log keeps the newest lines.
    for (size_t n = 0; n < ReceiverBase::maxLogLines; ++n)
        f.dispatch(OscOut("/glimra/stop").i(int(n)).bytes());
    lines = linesOf(*f.log);
    ASSERT_EQ(lines.size(), ReceiverBase::maxLogLines);
    EXPECT_EQ(lines.back().text, ">>> /glimra/stop args(1)   INTEGER_32 : " + std::to_string(ReceiverBase::maxLogLines - 1) + " ");

    Fixture g;
    const std::string longText(1000, 'a');
    g.dispatch(OscOut("/glimra/" + longText).s(longText).bytes());
    const std::string cut = std::string(ReceiverBase::maxLoggedTextLength, 'a') + "...";
    // Address and argument are cut separately. The limit covers the leading "/glimra/" as well,
    // and the three dots come on top of it.
    const std::string cutAddress = ("/glimra/" + longText).substr(0, ReceiverBase::maxLoggedTextLength) + "...";
    EXPECT_EQ(linesOf(*g.log)[0].text, ">>> " + cutAddress + " args(1)   STRING : " + cut + " ");
    EXPECT_EQ(g.calls[0], "prefix /glimra/" + longText); // the listener gets it whole
}

TEST(ReceiverDispatch, PollTakesAFramesShareOfTheWaitingDatagrams)
{
    // Only this fixture's log is used; its own receiver has port 0, and the one below gets a real
    // port.
    Fixture f;
    const uint16_t port = freeUdpPort();
    ReceiverUdp receiver(port);
    receiver.setMessageLog(f.log);
    int received = 0;
    receiver.addListener("/n", [&](const gm::OscMessage& m) {
        // The count so far is also the number expected next, so a lost, repeated or reordered
        // datagram fails here.
        EXPECT_EQ(m.args[0].i, received);
        EXPECT_EQ(m.senderAddress, "127.0.0.1");
        ++received;
    });
    // The port must be bound before the peer sends, since the datagrams wait in the socket until
    // poll() reads them.
    ASSERT_NO_THROW(receiver.bind());
    receiver.listen({});
    UdpPeer peer;
    // Two full shares and five more: the polls must return the maximum twice, then 5, then 0. All
    // of them are sent before the first poll, so the socket's receive buffer has to hold the whole
    // lot.
    const int total = int(ReceiverUdp::maxDatagramsPerFrame) * 2 + 5;
    for (int n = 0; n < total; ++n)
        ASSERT_TRUE(peer.send(port, OscOut("/n").i(n).bytes()));
    EXPECT_EQ(receiver.poll(), ReceiverUdp::maxDatagramsPerFrame);
    EXPECT_EQ(received, int(ReceiverUdp::maxDatagramsPerFrame));
    EXPECT_EQ(receiver.poll(), ReceiverUdp::maxDatagramsPerFrame);
    EXPECT_EQ(receiver.poll(), 5u);
    EXPECT_EQ(receiver.poll(), 0u);
    EXPECT_EQ(received, total);
}
