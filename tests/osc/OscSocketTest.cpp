// The UDP socket and the datagram decoding of the platform layer, with real datagrams on the
// loopback interface.
#include "OscWire.h"
#include "platform/OscSocket.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

using namespace lwtest;
using platform::OscArgType;
using platform::OscDatagram;
using platform::OscSocket;

namespace {

// Waits for the next datagram; loopback delivery is immediate, the loop only guards against a
// loaded machine. Fails instead of hanging.
bool receiveOne(OscSocket& socket, OscDatagram& out)
{
    // Gives up after 5000 empty tries with 2 ms sleeps between them, so a datagram that never
    // comes costs at least ten seconds before the caller's assertion fails.
    for (int n = 0; n < 5000; ++n) {
        if (socket.receive(out))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

} // namespace

TEST(OscSocket, DecodesEveryArgumentType)
{
    const Bytes blob {1, 2, 3};
    // The order of these calls is the order of the arguments and must match the tag string
    // compared below; the leading comma of the tag string is not an argument, which leaves 13.
    const Bytes bytes = OscOut("/all")
                            .i(-7).f(1.5f).d(2.25).h(-5000000000LL).s("text").c('x')
                            .tag('T').tag('F').t(42).b(blob).m(0x01020304).tag('N').tag('I')
                            .bytes();
    const auto messages = platform::decodeOscPacket(bytes.data(), bytes.size());
    ASSERT_EQ(messages.size(), 1u);
    const auto& m = messages[0];
    EXPECT_EQ(m.address, "/all");
    ASSERT_EQ(m.args.size(), 13u);
    // The comparison works because each OscArgType enumerator has the value of its tag character
    // on the wire.
    const std::string tags = "ifdhscTFtbmNI";
    for (size_t n = 0; n < tags.size(); ++n)
        EXPECT_EQ(char(m.args[n].type), tags[n]) << n;
    EXPECT_EQ(m.args[0].i, -7);
    EXPECT_EQ(m.args[1].f, 1.5f);
    EXPECT_EQ(m.args[2].d, 2.25);
    // The value needs more than 32 bits, so a decoder that lost the upper half would not return
    // it.
    EXPECT_EQ(m.args[3].h, -5000000000LL);
    EXPECT_EQ(m.args[4].s, "text");
    EXPECT_EQ(m.args[5].c, 'x');
    EXPECT_TRUE(m.args[6].b);
    EXPECT_FALSE(m.args[7].b);
}

TEST(OscSocket, UnpacksBundlesInOrderAndRejectsMalformedDatagrams)
{
    const Bytes one = OscOut("/a").i(1).bytes();
    const Bytes two = OscOut("/b").s("x").bytes();
    const Bytes both = bundle({one, two});
    auto messages = platform::decodeOscPacket(both.data(), both.size());
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].address, "/a");
    EXPECT_EQ(messages[1].address, "/b");
    // Two levels of bundles are accepted and flattened in place: the inner bundle gives one
    // message, the outer adds the second.
    const Bytes nested = bundle({bundle({one}), two});
    EXPECT_EQ(platform::decodeOscPacket(nested.data(), nested.size()).size(), 2u);

    Bytes badLength = both;
    // A bundle starts with 8 bytes of "#bundle" and its terminator and 8 of time tag, so the first
    // size occupies bytes 16 to 19, most significant first. Changing the last one turns 12 into
    // 200, while the whole datagram has 48 bytes.
    badLength[19] = 200; // first element's size beyond the datagram
    Bytes deep = one;
    // Ten levels lie beyond the decoder's nesting limit, though every size and the message inside
    // are correct.
    for (int n = 0; n < 10; ++n)
        deep = bundle({deep});
    Bytes unterminatedAddress = {'/', 'a', 'b', 'c'};
    Bytes truncatedInt = OscOut("/a").i(1).bytes();
    // The message is 4 bytes of address, 4 of tags and 4 of value; cutting it to 10 leaves half of
    // the integer.
    truncatedInt.resize(truncatedInt.size() - 2);
    Bytes truncatedString = OscOut("/a").s("longer text").bytes();
    // The 11 characters and their zero fill 12 bytes. Without the last 8 only "long" remains, with
    // no terminator before the datagram ends.
    truncatedString.resize(truncatedString.size() - 8);
    const struct {
        const char* name;
        Bytes bytes;
    } malformed[] = {
        {"empty", {}},
        {"no leading slash", {'a', 'b', 0, 0, ',', 0, 0, 0}},
        {"unterminated address", unterminatedAddress},
        {"truncated int", truncatedInt},
        {"truncated string", truncatedString},
        {"bundle element longer than the datagram", badLength},
        {"bundle nested too deep", deep},
        {"bundle with a broken element", bundle({one, truncatedInt})},
        {"random bytes", {'#', 'b', 'u', 'n', 0xff, 0x00, 0x13, 0x37}},
    };
    // An empty result is the only sign of a refusal. A bundle is taken whole or not at all: the
    // good message ahead of the truncated one is not returned either. For the empty case data()
    // may be null, with size 0.
    for (const auto& c : malformed)
        EXPECT_TRUE(platform::decodeOscPacket(c.bytes.data(), c.bytes.size()).empty()) << c.name;
}

TEST(OscSocket, ReceivesDatagramsWithTheirSenderAndSkipsOversizedOnes)
{
    OscSocket socket(freeUdpPort());
    ASSERT_NO_THROW(socket.bind());
    sockaddr_storage local {};
    socklen_t localLength = sizeof(local);
    ASSERT_EQ(getsockname(socket.nativeHandle(), reinterpret_cast<sockaddr*>(&local), &localLength), 0);
    EXPECT_EQ(local.ss_family, AF_INET);
    UdpPeer peer;
    ASSERT_TRUE(peer.bound);
    OscDatagram datagram;
    // With nothing queued receive() returns false at once instead of blocking, which is what lets
    // receiveOne poll it.
    EXPECT_FALSE(socket.receive(datagram)); // nothing waits

    const Bytes first = OscOut("/glimra/start").i(2).i(2000).bytes();
    // The string alone has maxDatagramSize characters, so address, tags and padding push the
    // datagram over the limit.
    Bytes oversized = OscOut("/big").s(std::string(OscSocket::maxDatagramSize, 'x')).bytes();
    const Bytes last = OscOut("/glimra/stop").bytes();
    ASSERT_TRUE(peer.send(socket.port(), first));
    ASSERT_TRUE(peer.send(socket.port(), oversized));
    ASSERT_TRUE(peer.send(socket.port(), last));

    ASSERT_TRUE(receiveOne(socket, datagram));
    EXPECT_EQ(datagram.bytes, first);
    EXPECT_EQ(datagram.senderAddress, "127.0.0.1");
    EXPECT_EQ(datagram.senderPort, peer.port());
    // If the oversized datagram came through cut, it would be the next one received here, ahead of
    // the last.
    ASSERT_TRUE(receiveOne(socket, datagram));
    EXPECT_EQ(datagram.bytes, last); // the oversized one was dropped, not cut
}

TEST(OscSocket, ReceivesWhatOscsendSends)
{
    OscSocket socket(freeUdpPort());
    ASSERT_NO_THROW(socket.bind());
    const std::string command = "oscsend 127.0.0.1 " + std::to_string(socket.port()) +
                                " /glimra/start/seconds ifs 3 1.5 word";
    // Needs the oscsend tool on the PATH; a missing tool gives a nonzero status and ends the test
    // here. It is a sender that shares no code with OscOut.
    ASSERT_EQ(std::system(command.c_str()), 0);
    OscDatagram datagram;
    ASSERT_TRUE(receiveOne(socket, datagram));
    const auto messages = platform::decodeOscPacket(datagram.bytes.data(), datagram.bytes.size());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].address, "/glimra/start/seconds");
    ASSERT_EQ(messages[0].args.size(), 3u);
    EXPECT_EQ(messages[0].args[0].type, OscArgType::int32);
    EXPECT_EQ(messages[0].args[0].i, 3);
    EXPECT_EQ(messages[0].args[1].type, OscArgType::float32);
    EXPECT_EQ(messages[0].args[1].f, 1.5f);
    EXPECT_EQ(messages[0].args[2].s, "word");
    EXPECT_EQ(datagram.senderAddress, "127.0.0.1");
    // The system picks the port oscsend sends from, so only its presence can be checked.
    EXPECT_GT(datagram.senderPort, 0);
}

TEST(OscSocket, BindFailureCarriesTheCauseAndItsNumber)
{
    // Port 0 lets the system choose a free port, which the holder then keeps until the test ends.
    UdpPeer holder(0);
    ASSERT_TRUE(holder.bound);
    // The holder binds the loopback address only; the receiver wants every address.
    OscSocket socket(holder.port());
    try {
        // A bind to all addresses collides with a bind to one address on the same port, hence
        // EADDRINUSE.
        socket.bind();
        FAIL() << "bound a port another socket holds";
    } catch (const platform::OscBindError& e) {
        EXPECT_EQ(e.number(), EADDRINUSE) << e.what();
        // The text is the system's message for the error number alone, with no port or prefix
        // added.
        EXPECT_EQ(std::string(e.what()), "Address already in use");
    }
    EXPECT_FALSE(socket.isBound());
}
