#include "engine/storage/PpmCompressor.h"

#include "engine/base/Bytes.h"
#include "engine/storage/PpmModel.h"
#include "engine/storage/RangeCoder.h"

#include <exception>

namespace {

constexpr uint8_t MethodStored = 0;
constexpr uint8_t MethodModelled = 1;
constexpr size_t ModelledHeaderSize = 7;
constexpr int MaxMemoryMegabytes = 100;
// The range decoder may look a few bytes past the data the encoder wrote (its tail is cut to
// the bytes that matter); more than this means the input was cut short.
constexpr size_t MaxOverrun = 8;
// How often the encoder checks whether it is gaining anything at all.
constexpr int32_t ProbeInterval = 65536;

void Store(const uint8_t* input, int32_t size, std::vector<uint8_t>& output) {
    output.assign(1, MethodStored);
    output.insert(output.end(), input, input + size);
}

// False when the model did no better than storing (checked along the way, so that a picture
// does not pay for the whole model before it is stored).
bool Model(int order, int memoryMegabytes, const uint8_t* input, int32_t size,
           std::vector<uint8_t>& output) {
    output.assign(ModelledHeaderSize, 0);
    output[0] = MethodModelled;
    output[1] = static_cast<uint8_t>(order);
    output[2] = static_cast<uint8_t>(memoryMegabytes);
    zdb::StoreLE<int32_t>(output.data() + 3, size);
    TZDBPpmModel model(order, int64_t{memoryMegabytes} << 20, input, size);
    TZDBRangeEncoder coder(output);
    for (int32_t i = 0; i < size; ++i) {
        model.EncodeSymbol(coder, input[i]);
        model.Update();
        if ((i + 1) % ProbeInterval == 0 && output.size() > static_cast<size_t>(i) + 1)
            return false;
    }
    coder.Finish();
    return output.size() < static_cast<size_t>(size) + 1;
}

} // namespace

bool PpmCompressBuffer(int order, int memoryMegabytes, const uint8_t* input, int32_t size,
                       std::vector<uint8_t>& output) {
    if (size <= 0 || order < 1 || order > TZDBPpmModel::MaxOrderLimit || memoryMegabytes < 1 ||
        memoryMegabytes > MaxMemoryMegabytes)
        return false;
    try {
        if (!Model(order, memoryMegabytes, input, size, output)) Store(input, size, output);
        return true;
    } catch (const std::exception&) { // no memory for the model (engine limit or heap)
        output.clear();
        return false;
    }
}

bool PpmDecompressBuffer(const uint8_t* input, int32_t size, int32_t expectedSize,
                         std::vector<uint8_t>& output) {
    output.clear();
    if (size < 1 || expectedSize < 1) return false;
    if (input[0] == MethodStored) {
        if (size - 1 != expectedSize) return false;
        output.assign(input + 1, input + size);
        return true;
    }
    if (input[0] != MethodModelled || static_cast<size_t>(size) < ModelledHeaderSize) return false;
    const int order = input[1];
    const int memoryMegabytes = input[2];
    if (order < 1 || order > TZDBPpmModel::MaxOrderLimit || memoryMegabytes < 1 ||
        memoryMegabytes > MaxMemoryMegabytes || zdb::LoadLE<int32_t>(input + 3) != expectedSize)
        return false;
    try {
        output.resize(static_cast<size_t>(expectedSize));
        TZDBPpmModel model(order, int64_t{memoryMegabytes} << 20, output.data(), expectedSize);
        TZDBRangeDecoder coder(input + ModelledHeaderSize, size - ModelledHeaderSize);
        for (int32_t i = 0; i < expectedSize; ++i) {
            output[static_cast<size_t>(i)] = model.DecodeSymbol(coder);
            if (model.Damaged() || coder.Overrun() > MaxOverrun) {
                output.clear();
                return false;
            }
            model.Update();
        }
        return true;
    } catch (const std::exception&) {
        output.clear();
        return false;
    }
}
