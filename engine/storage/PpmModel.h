#pragma once
// TZDBPpmModel: the context model of the engine's PPM compressor, one instance per buffer, run
// in lockstep by the encoder and the decoder.
//
// Prediction by partial matching with escape method D and full exclusion: a symbol is coded in
// the longest known context that has seen it, escaping from each longer context first. Contexts
// (strings of up to MaxOrder preceding bytes) form a tree linked by suffix (one byte shorter)
// and successor (one byte longer) links. A context is created lazily, the second time it
// occurs: until then its would-be parent keeps a position in the text where it occurred once,
// which tells the symbol that followed it. Contexts that have seen a single symbol code it with
// an adaptive hit probability learnt per frequency and order, instead of a fixed escape count.
//
// All memory comes from one arena of at most MemoryBytes. When it runs low the model starts
// afresh; encoder and decoder do so at the same symbol because the arena's use depends on the
// symbols alone. The model never reads the text past the symbol just coded, and every loop is
// bounded by the order or the alphabet, so damaged input yields wrong bytes, never a fault.
#include "engine/base/ZDBMemoryManager.h"

#include <cstdint>
#include <memory>

class TZDBRangeEncoder;
class TZDBRangeDecoder;

class TZDBPpmModel {
public:
    static constexpr int MaxOrderLimit = 16;

    // `text` is the data being coded: the input for the encoder, the output for the decoder
    // (written up to the current position before each Update). `length` bounds the arena.
    TZDBPpmModel(int maxOrder, int64_t memoryBytes, const uint8_t* text, int32_t length);
    TZDBPpmModel(const TZDBPpmModel&) = delete;
    TZDBPpmModel& operator=(const TZDBPpmModel&) = delete;

    void EncodeSymbol(TZDBRangeEncoder& coder, uint8_t symbol);
    uint8_t DecodeSymbol(TZDBRangeDecoder& coder);
    // The decoder's text moved (its output grew); what was written so far is kept.
    void MoveText(const uint8_t* text) { text_ = text; }
    // Learns the symbol at the current text position and moves to the next one.
    void Update();
    // The decoder met a code no encoder produces (only damaged input does that).
    bool Damaged() const { return damaged_; }

private:
    struct TState;
    struct TContext;

    TContext* Ctx(uint32_t unit) const;
    TState* States(uint32_t unit) const;

    void Restart();
    void StartSymbol();
    uint32_t AllocUnits(uint32_t count);
    uint32_t AllocStates(uint32_t sizeClass);
    void FreeStates(uint32_t unit, uint32_t sizeClass);
    uint32_t NewContext(uint32_t order, uint32_t suffix, uint8_t symbol, uint32_t successor);
    void AddState(uint32_t context, uint8_t symbol, uint32_t successor);
    uint32_t FindState(uint32_t context, uint8_t symbol) const;
    uint32_t CreateSuccessors(uint32_t context, uint32_t state, uint8_t symbol);
    void Rescale(TContext& context);

    bool IsExcluded(uint8_t symbol) const { return excluded_[symbol] == generation_; }
    void Exclude(const TContext& context);
    uint16_t& BinaryProbability(const TContext& context, const TState& state);
    uint16_t& EscapeProbability(const TContext& context);
    static uint32_t EscapeFreq(uint16_t probability, uint32_t summFreq);
    static void Learn(uint16_t& probability, bool hit, uint32_t one);
    void Found(uint32_t context, uint32_t index);
    void Escaped(uint32_t context);

    int32_t EncodeInContext(TZDBRangeEncoder& coder, uint32_t context, uint8_t symbol);
    int32_t DecodeInContext(TZDBRangeDecoder& coder, uint32_t context);
    int32_t EncodeBinary(TZDBRangeEncoder& coder, uint32_t context, uint8_t symbol);
    int32_t DecodeBinary(TZDBRangeDecoder& coder, uint32_t context);

    const int maxOrder_;
    const uint8_t* text_;
    std::unique_ptr<TZDBMemoryBuffer> arena_;
    uint8_t* base_ = nullptr;
    uint32_t units_ = 0;
    uint32_t reserveUnits_ = 0;
    uint32_t high_ = 0;
    uint32_t freeLists_[9] = {};

    uint32_t root_ = 0;
    uint32_t current_ = 0; // the longest context of the text so far
    int32_t position_ = 0;

    // The symbol being coded: where it was found and which contexts it escaped from.
    uint32_t foundContext_ = 0;
    uint32_t foundIndex_ = 0;
    uint32_t escaped_[MaxOrderLimit + 2] = {};
    int escapedCount_ = 0;
    bool firstContext_ = true;
    bool lastHit_ = false;

    uint32_t excluded_[256] = {};
    uint32_t generation_ = 0;
    int excludedCount_ = 0;

    uint16_t binary_[32][MaxOrderLimit][2] = {};
    uint16_t escape_[10][8][4] = {};
    bool damaged_ = false;
};
