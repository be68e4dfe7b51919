#pragma once
// Compiler of the Kpoi script into the binary image tables of the ZO2 devices (magic "sIOP").
// Written in plain C style on purpose: fixed 4,096-byte work buffers from the C heap, negative
// result codes, diagnostics prefixed "iKPOI" on the standard error stream.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace gm {

class KpoiBinary {
public:
    static constexpr int kBufferSize = 4096;
    static constexpr int kMaxPixelsPerColumn = kBufferSize / 4;
    static constexpr int kImageRecordSize = 32;
    static constexpr int kImagesPerTable = kBufferSize / kImageRecordSize;
    static constexpr int kHeaderTables = 8;
    static constexpr int kMaxTables = 136;
    static constexpr int kDirectoryEntrySize = 12;
    static constexpr int kExtensionDirectorySize = (kMaxTables - kHeaderTables) * kDirectoryEntrySize;
    static constexpr int kHeaderSize = 128;
    static constexpr uint8_t kFlagExtensionDirectory = 2;

    // Result codes of compile; anything but resultOk means the binary must not be used.
    enum Result : int {
        resultOk = 0,
        resultNoBuffer = -1,
        resultStamp = -2,
        resultScript = -3,
        resultImage = -4,
        resultEncoding = -5,
        resultNotCompiled = -100,
    };

    KpoiBinary();
    // setScript, then compile into binary. The script is not kept.
    explicit KpoiBinary(const std::string& script);
    ~KpoiBinary();
    KpoiBinary(const KpoiBinary&) = delete;
    KpoiBinary& operator=(const KpoiBinary&) = delete;

    // The script that compile reads; a last line without its line feed is not part of it.
    // The text is not copied: it must stay alive and unchanged while compile runs.
    void setScript(std::string_view script);
    // Compiles the script lines into out; 0 on success, a negative result code otherwise.
    int compile(std::string& out);
    // The code of the last compile: a failed binary holds only what was written before the
    // failure, without its header, and must never reach a device.
    int getResult() const { return result; }
    bool succeeded() const { return result == resultOk; }

    // Steps of the compiler, also usable alone; they write to the output of the running
    // compile, else to binary.
    int reset();
    int newImage(uint32_t length);
    int setSpacing(uint32_t columns);
    int addPixels(int count, uint32_t colour);
    int saveColumn();
    int encodeColumn(int pixelCount, const uint8_t* pixels);
    int closeImage();
    int flushImageTable();
    int finish(uint32_t& fileSize);
    // 0xRRGGBB to the packed pixel: hue (0-179) in bits 0-7, saturation 8-15, value 16-23.
    static uint32_t toHsv(uint32_t colour);
    // Length of script line index with its line feed, -1 past the end; text points at a copy
    // of the line, NUL-terminated after its line feed, valid until the next call. Walking the
    // lines in order costs nothing; any other index is found from the start.
    int lineAt(int index, const char*& text);
    int appendBytes(const void* data, size_t count);

    std::string binary;

private:
    void releaseBuffers();
    int runLine(const char* line);
    int openFlatIfNeeded();
    int closeFlat();
    int emitGroup(int& length, const uint8_t* pixels, int literalStart, int literalCount,
                  int runLength, int runPixel);
    uint32_t fileOffset() const;

    uint8_t* imageTable = nullptr;
    uint8_t* columnPixels = nullptr;
    uint8_t* encodedColumn = nullptr;
    long lValue = 0;
    int state = -1; // -1 before any image, 0 between images, 1 normal image, 2 flat image
    int lineCounter = 0;
    int pixelsPerColumn = 80;
    uint32_t columnTime = 256000; // 1/256 µs
    long gValue = 0;
    int tableImageCount = 0;
    uint8_t* currentImage = nullptr;
    uint32_t imageByteCount = 0;
    uint16_t previousColumnLength = 0;
    int fillPosition = 0;
    uint32_t lastColour = 0, lastPixel = 0; // the last colour converted and its pixel
    uint64_t imagePixels = 0, imageHueSum = 0, imageSaturationSum = 0, imageValueSum = 0;
    uint8_t extensionDirectory[kExtensionDirectorySize] = {};
    uint8_t header[kHeaderSize] = {};
    int tablesWritten = 0;
    uint64_t showPixels = 0, showHueSum = 0, showSaturationSum = 0, showValueSum = 0;
    // The script's complete lines, read in place: a show script runs to a million lines, and
    // a copy of it, or a string per line, cost more than compiling them. lineText holds the
    // line being compiled, so that the commands read it as a C string ending after its line
    // feed; cursor is the index of that line and where the next one begins.
    std::string_view scriptText;
    std::string lineText;
    int cursorIndex = -1;
    size_t cursorNext = 0;

    std::string* output = &binary;
    int result = resultNotCompiled;
};

} // namespace gm
