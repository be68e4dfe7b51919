#include "platform/Resample.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

namespace {

// Flattened contributor lists of one axis: destination pixel i takes the source pixels
// index[first[i] .. first[i + 1] - 1] with the integer weights weight[...], whose sum is
// total[i].
struct AxisWeights {
    std::vector<size_t> first;
    std::vector<int> index;
    std::vector<int64_t> weight;
    std::vector<int64_t> total;
};

int64_t floorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// With M = max(S, D), the scaled distance of source pixel j from the centre of
// destination pixel i is t = n / 2M for the integer n = 2Dj - (2i + 1)S + D, whether
// minifying (stretch S / D, scale D / S) or not. Weights are kept as whole numbers:
// box 2 inside and 1 on the edge, triangle 2M - |n|; only their ratios matter.
AxisWeights makeWeights(int srcLen, int dstLen, ResampleFilter filter) {
    const int64_t S = srcLen, D = dstLen, M = std::max(S, D);
    // |t| reaches the support at |n| = M (box) or 2M (triangle).
    const int64_t reach = filter == ResampleFilter::Box ? M : 2 * M;
    AxisWeights w;
    w.first.reserve(size_t(dstLen) + 1);
    w.total.reserve(size_t(dstLen));
    for (int64_t i = 0; i < D; ++i) {
        w.first.push_back(w.index.size());
        const int64_t k = D - (2 * i + 1) * S; // n = 2Dj + k
        const int64_t jlo = floorDiv(-reach - k, 2 * D), jhi = floorDiv(reach - k, 2 * D) + 1;
        int64_t total = 0;
        for (int64_t j = jlo; j <= jhi; ++j) {
            const int64_t n = 2 * D * j + k;
            const int64_t a = n < 0 ? -n : n;
            int64_t weight = 0;
            if (filter == ResampleFilter::Box)
                weight = a < M ? 2 : (a == M ? 1 : 0);
            else
                weight = a < 2 * M ? 2 * M - a : 0;
            if (weight == 0) continue;
            w.index.push_back(int(std::clamp<int64_t>(j, 0, S - 1)));
            w.weight.push_back(weight);
            total += weight;
        }
        w.total.push_back(total);
    }
    w.first.push_back(w.index.size());
    return w;
}

// Weighs the rows of the horizontal pass into destination rows k0 .. k1 - 1 and rounds
// each exact average to the nearest integer, halves up. Acc must hold 3 * 255 * the
// product of the largest horizontal and vertical weight totals.
template <typename Acc>
void verticalPass(const AxisWeights& wx, const AxisWeights& wy, const std::vector<int64_t>& horizontal, int rowLo,
                  int i0, int i1, int k0, int k1, size_t channel, size_t channelCount, std::vector<uint8_t>& out) {
    const size_t cols = size_t(i1 - i0);
    std::vector<Acc> acc(cols);
    for (int k = k0; k < k1; ++k) {
        std::fill(acc.begin(), acc.end(), Acc(0));
        for (size_t c = wy.first[size_t(k)]; c < wy.first[size_t(k) + 1]; ++c) {
            const Acc w = Acc(wy.weight[c]);
            const int64_t* h = &horizontal[size_t(wy.index[c] - rowLo) * cols];
            for (size_t i = 0; i < cols; ++i) acc[i] += w * Acc(h[i]);
        }
        uint8_t* o = &out[size_t(k - k0) * cols * channelCount + channel];
        for (size_t i = 0; i < cols; ++i) {
            const Acc q = Acc(wx.total[size_t(i0) + i]) * Acc(wy.total[size_t(k)]);
            // floor((2 acc + q) / 2q) by a floating estimate, corrected to the exact value:
            // the quotient is at most 256, so the estimate is off by one at most.
            const Acc n = 2 * acc[i] + q, d = 2 * q;
            Acc v = Acc(double(n) / double(d));
            if (v * d > n)
                --v;
            else if ((v + 1) * d <= n)
                ++v;
            o[i * channelCount] = uint8_t(v > 255 ? 255 : v);
        }
    }
}

struct ChannelPair {
    int src, dst;
};

// Whether destination rows k0 .. k1 - 1 each take exactly their own source row, as every
// filter does when the size stays: then the vertical pass changes nothing.
bool isIdentity(const AxisWeights& w, int k0, int k1) {
    for (int k = k0; k < k1; ++k) {
        const size_t c = w.first[size_t(k)];
        if (w.first[size_t(k) + 1] != c + 1 || w.index[c] != k) return false;
    }
    return true;
}

// The horizontal pass alone, for rows the vertical axis keeps. With the vertical weight
// equal to its total, the two-pass rounding floor((2 wy h + wx wy) / (2 wx wy)) reduces to
// floor((2h + wx) / 2wx), so the bytes are those of both passes. A source row equal to the
// one before it gives the same output row, which is copied: device patterns are columns of
// one colour, so most of their rows repeat.
// outRow(k) is where the cols x channels bytes of destination row k go.
template <typename OutRow>
void horizontalOnly(const Surface8u& src, const PixelArea& srcArea, const AxisWeights& wx, int i0, int i1, int k0,
                    int k1, const std::vector<ChannelPair>& channels, const OutRow& outRow) {
    const size_t cols = size_t(i1 - i0), nch = channels.size();
    const size_t srcCh = size_t(src.getChannels());
    const size_t rowBytes = size_t(srcArea.getWidth()) * srcCh, outRowBytes = cols * nch;
    const uint8_t* previous = nullptr;
    const uint8_t* previousOut = nullptr;
    for (int k = k0; k < k1; ++k) {
        const uint8_t* row = src.pixel(srcArea.x1, srcArea.y1 + k);
        uint8_t* o = outRow(k);
        if (previous && std::memcmp(row, previous, rowBytes) == 0) {
            std::memcpy(o, previousOut, outRowBytes);
            continue;
        }
        previous = row;
        previousOut = o;
        for (int i = i0; i < i1; ++i) {
            const size_t c0 = wx.first[size_t(i)], c1 = wx.first[size_t(i) + 1];
            const int64_t total = wx.total[size_t(i)];
            for (size_t ch = 0; ch < nch; ++ch) {
                const uint8_t* p = row + size_t(channels[ch].src);
                int64_t sum = 0;
                for (size_t c = c0; c < c1; ++c) sum += wx.weight[c] * p[size_t(wx.index[c]) * srcCh];
                const int64_t v = (2 * sum + total) / (2 * total);
                *o++ = uint8_t(v > 255 ? 255 : v);
            }
        }
    }
}

// Puts the collected results into dst: whole rows at once when every channel is written
// in its own place.
void writeOut(const std::vector<uint8_t>& out, Surface8u& dst, const PixelArea& dstArea, int i0, int i1, int k0,
              int k1, const std::vector<ChannelPair>& channels) {
    const size_t cols = size_t(i1 - i0), nch = channels.size();
    bool wholePixels = int(nch) == dst.getChannels();
    for (size_t ch = 0; ch < nch; ++ch) wholePixels = wholePixels && channels[ch].dst == int(ch);
    for (int k = k0; k < k1; ++k) {
        const uint8_t* o = &out[size_t(k - k0) * cols * nch];
        if (wholePixels) {
            std::memcpy(dst.pixel(dstArea.x1 + i0, dstArea.y1 + k), o, cols * nch);
            continue;
        }
        for (int i = i0; i < i1; ++i, o += nch) {
            uint8_t* p = dst.pixel(dstArea.x1 + i, dstArea.y1 + k);
            for (size_t ch = 0; ch < nch; ++ch) p[channels[ch].dst] = o[ch];
        }
    }
}

void resampleChannels(const Surface8u& src, PixelArea srcArea, Surface8u& dst, const PixelArea& dstArea,
                      ResampleFilter filter, const std::vector<ChannelPair>& channels) {
    srcArea = srcArea.clippedTo(PixelArea(0, 0, src.getWidth(), src.getHeight()));
    if (srcArea.isEmpty() || dstArea.isEmpty()) return;
    const PixelArea written = dstArea.clippedTo(PixelArea(0, 0, dst.getWidth(), dst.getHeight()));
    if (written.isEmpty()) return;

    const int sw = srcArea.getWidth(), sh = srcArea.getHeight();
    const int dw = dstArea.getWidth(), dh = dstArea.getHeight();
    const AxisWeights wx = makeWeights(sw, dw, filter);
    const AxisWeights wy = makeWeights(sh, dh, filter);
    const int srcCh = src.getChannels();
    // The vertical sums reach 255 * (largest horizontal total) * (largest vertical total),
    // beyond 64 bits only for enormous shrinks.
    const __int128 largest = __int128(255) * *std::max_element(wx.total.begin(), wx.total.end()) *
                             *std::max_element(wy.total.begin(), wy.total.end());
    const bool fitsIn64 = 2 * largest + largest < __int128(INT64_MAX);

    // Columns and rows of the destination area that land inside dst.
    const int i0 = written.x1 - dstArea.x1, i1 = written.x2 - dstArea.x1;
    const int k0 = written.y1 - dstArea.y1, k1 = written.y2 - dstArea.y1;
    const int cols = i1 - i0;

    // Source rows the written destination rows read.
    int rowLo = sh, rowHi = -1;
    for (int k = k0; k < k1; ++k)
        for (size_t c = wy.first[size_t(k)]; c < wy.first[size_t(k) + 1]; ++c) {
            rowLo = std::min(rowLo, wy.index[c]);
            rowHi = std::max(rowHi, wy.index[c]);
        }

    bool wholePixels = int(channels.size()) == dst.getChannels();
    for (size_t ch = 0; ch < channels.size(); ++ch) wholePixels = wholePixels && channels[ch].dst == int(ch);
    if (isIdentity(wy, k0, k1)) {
        // Each row is read only for its own output row, so whole rows may go straight into
        // another surface; within one surface they are collected first.
        if (wholePixels && &src != &dst) {
            horizontalOnly(src, srcArea, wx, i0, i1, k0, k1, channels,
                           [&](int k) { return dst.pixel(dstArea.x1 + i0, dstArea.y1 + k); });
            return;
        }
        std::vector<uint8_t> out(size_t(cols) * size_t(k1 - k0) * channels.size());
        horizontalOnly(src, srcArea, wx, i0, i1, k0, k1, channels,
                       [&](int k) { return &out[size_t(k - k0) * size_t(cols) * channels.size()]; });
        writeOut(out, dst, dstArea, i0, i1, k0, k1, channels);
        return;
    }

    // Results are collected first so that src and dst may be one surface.
    std::vector<uint8_t> out(size_t(cols) * size_t(k1 - k0) * channels.size());
    std::vector<int64_t> horizontal(size_t(rowHi - rowLo + 1) * size_t(cols));
    for (size_t ch = 0; ch < channels.size(); ++ch) {
        const int sc = channels[ch].src;
        for (int y = rowLo; y <= rowHi; ++y) {
            const uint8_t* row = src.pixel(srcArea.x1, srcArea.y1 + y);
            int64_t* h = &horizontal[size_t(y - rowLo) * size_t(cols)];
            for (int i = i0; i < i1; ++i) {
                int64_t sum = 0;
                for (size_t c = wx.first[size_t(i)]; c < wx.first[size_t(i) + 1]; ++c)
                    sum += wx.weight[c] * row[size_t(wx.index[c]) * size_t(srcCh) + size_t(sc)];
                h[i - i0] = sum;
            }
        }
        if (fitsIn64)
            verticalPass<int64_t>(wx, wy, horizontal, rowLo, i0, i1, k0, k1, ch, channels.size(), out);
        else
            verticalPass<__int128>(wx, wy, horizontal, rowLo, i0, i1, k0, k1, ch, channels.size(), out);
    }
    writeOut(out, dst, dstArea, i0, i1, k0, k1, channels);
}

} // namespace

double filterSupport(ResampleFilter filter) {
    return filter == ResampleFilter::Box ? 0.5 : 1.0;
}

Surface8u resample(const Surface8u& src, int width, int height, ResampleFilter filter) {
    if (src.empty()) throw std::invalid_argument("Cannot resample an empty surface.");
    if (width < 1 || height < 1)
        throw std::invalid_argument("Resample size must be at least 1 x 1, not " + std::to_string(width) + " x " +
                                    std::to_string(height) + ".");
    Surface8u dst(width, height, src.hasAlpha());
    resample(src, PixelArea(0, 0, src.getWidth(), src.getHeight()), dst, PixelArea(0, 0, width, height), filter);
    return dst;
}

void resample(const Surface8u& src, const PixelArea& srcArea, Surface8u& dst, const PixelArea& dstArea,
              ResampleFilter filter) {
    if (src.getChannels() != dst.getChannels())
        throw std::invalid_argument("Resample between surfaces with different channel counts.");
    std::vector<ChannelPair> channels;
    for (int c = 0; c < src.getChannels(); ++c) channels.push_back({c, c});
    resampleChannels(src, srcArea, dst, dstArea, filter, channels);
}

void resampleChannel(const Surface8u& src, int srcChannel, const PixelArea& srcArea, Surface8u& dst, int dstChannel,
                     const PixelArea& dstArea, ResampleFilter filter) {
    if (srcChannel < 0 || srcChannel >= src.getChannels() || dstChannel < 0 || dstChannel >= dst.getChannels())
        throw std::invalid_argument("Resample of a channel the surface does not have.");
    resampleChannels(src, srcArea, dst, dstArea, filter, {{srcChannel, dstChannel}});
}

} // namespace platform
