/*
 * Writes the registry's parameter values and an optional custom section as one byte stream, and
 * reads such a stream back. Save and Load walk the same fields in the same order, so a change to
 * one needs its match in the other. Load works in two phases: decodeParams gathers values in a
 * local list and loadCustom consumes the custom section, and only then is the list applied. Errors
 * are wrapped with %w on the way up, so callers can still match the kind underneath.
 */
#include "framework/state/manager.h"

#include <bit>
#include <cstring>

#include "base/format.h"
#include "framework/state/buffer.h"
#include "vst3/errors.h"

namespace corvex::state {

namespace {

using plugin::ByteReader;
using plugin::ByteWriter;

// Turns a short write that came without an error into ErrShortWrite, so callers have just one
// result to check.
Error writeAll(ByteWriter& writer, const uint8_t* data, size_t size) {
  size_t put = 0;
  if (Error err = writer.Write(data, size, put)) return err;
  if (put != size) return vst3::MakeError(vst3::ErrShortWrite);
  return Error();
}

template <class T>
Error writeLE(ByteWriter& writer, T value) {
  uint8_t bytes[sizeof(T)];
  auto bits = static_cast<std::make_unsigned_t<T>>(value);
  // Shifting sends the lowest byte first whatever the machine's own byte order: a 32-bit 2 becomes
  // 02 00 00 00. The unsigned copy keeps the shifts free of sign bits.
  for (size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
  return writeAll(writer, bytes, sizeof bytes);
}

template <class T>
Error readLE(ByteReader& reader, T& value) {
  uint8_t bytes[sizeof(T)];
  if (Error err = plugin::ReadFull(reader, bytes, sizeof bytes)) return err;
  std::make_unsigned_t<T> bits = 0;
  for (size_t i = 0; i < sizeof(T); ++i) bits |= static_cast<std::make_unsigned_t<T>>(bytes[i]) << (8 * i);
  value = static_cast<T>(bits);
  return Error();
}

// Reads and drops everything up to the end; only a real read error is
// returned, the end of the data is not one.
Error discardRest(ByteReader& reader) {
  uint8_t scratch[4096];
  for (;;) {
    size_t got = 0;
    Error err = reader.Read(scratch, sizeof scratch, got);
    if (err) return Is(err, plugin::ErrEOF) ? Error() : err;
    if (got == 0) return Error();  // a reader that makes no progress has ended
  }
}

// Drops exactly `count` bytes; ErrEOF when the data ends first.
Error discardExactly(ByteReader& reader, uint64_t count) {
  uint8_t scratch[4096];
  while (count > 0) {
    // A count of 5000 is asked for as 4096 and then 904, so nothing after the section is consumed.
    size_t ask = count < sizeof scratch ? static_cast<size_t>(count) : sizeof scratch;
    size_t got = 0;
    Error err = reader.Read(scratch, ask, got);
    // Without this cap an overstated got would wrap the unsigned count below zero.
    if (got > ask) got = ask;
    count -= got;
    // Tested before err, so a reader that hands over the last bytes together with ErrEOF still
    // succeeds.
    if (count == 0) return Error();
    if (err) return err;
    if (got == 0) return plugin::ErrEOF;
  }
  return Error();
}

}  // namespace

Error Manager::Save(ByteWriter& writer) const {
  if (registry_ == nullptr) return ErrNilRegistry;
  std::vector<param::Parameter*> params = registry_->All();
  if (Error err = writeAll(writer, kMagic, sizeof kMagic)) return Errorf("write state header: %w", err);
  if (Error err = writeLE<uint32_t>(writer, kVersion)) return Errorf("write state version: %w", err);
  if (static_cast<int64_t>(params.size()) > kMaxParameterCount) {
    return Errorf("%w: %d parameters exceed the format limit", ErrInvalidFormat, static_cast<uint64_t>(params.size()));
  }
  if (Error err = writeLE<int32_t>(writer, static_cast<int32_t>(params.size()))) {
    return Errorf("write parameter count: %w", err);
  }
  for (param::Parameter* p : params) {
    if (Error err = writeLE<uint32_t>(writer, p->ID)) return Errorf("write parameter %d id: %w", p->ID, err);
    // The value travels as its bit pattern, so no rounding or text conversion can alter it; 1.0 is
    // stored as 0x3FF0000000000000.
    uint64_t bits = std::bit_cast<uint64_t>(p->GetNormalized());
    if (Error err = writeLE<uint64_t>(writer, bits)) return Errorf("write parameter %d value: %w", p->ID, err);
  }
  return saveCustom(writer);
}

Error Manager::saveCustom(ByteWriter& writer) const {
  // Without a save function the blob ends with a zero marker and has no length field.
  if (!customSave_) {
    if (Error err = writeLE<uint32_t>(writer, 0)) return Errorf("write custom state marker: %w", err);
    return Error();
  }
  // Buffered first: the length goes before the bytes.
  BufferWriter custom;
  // A failing save function stops here, before the marker is written, so none of its bytes reach
  // the writer.
  if (Error err = customSave_(custom)) return Errorf("save custom state: %w", err);
  if (Error err = writeLE<uint32_t>(writer, 1)) return Errorf("write custom state marker: %w", err);
  if (Error err = writeLE<uint64_t>(writer, custom.bytes().size())) {
    return Errorf("write custom state length: %w", err);
  }
  if (Error err = writeAll(writer, custom.bytes().data(), custom.bytes().size())) {
    return Errorf("write custom state: %w", err);
  }
  return Error();
}

Error Manager::Load(ByteReader& reader) const {
  if (registry_ == nullptr) return ErrNilRegistry;
  uint8_t magic[sizeof kMagic];
  if (Error err = plugin::ReadFull(reader, magic, sizeof magic)) return Errorf("read state header: %w", err);
  if (std::memcmp(magic, kMagic, sizeof kMagic) != 0) return Errorf("%w: bad magic header", ErrInvalidFormat);
  uint32_t version = 0;
  if (Error err = readLE(reader, version)) return Errorf("read state version: %w", err);
  if (version != 1 && version != 2) {
    return Errorf("%w: %d (supported: 1..%d)", ErrUnsupportedVersion, version, kVersion);
  }
  int32_t count = 0;
  if (Error err = readLE(reader, count)) return Errorf("read parameter count: %w", err);
  if (count < 0) return Errorf("%w: negative parameter count %d", ErrInvalidFormat, count);

  std::vector<pendingValue> pending;
  if (Error err = decodeParams(reader, count, pending)) return err;
  Error custom = loadCustom(reader, version);
  // ErrNoCustomLoader alone passes this test: the parameters decoded well, so they are applied
  // below and the error is still returned to the caller.
  if (custom && !Is(custom, ErrNoCustomLoader)) return custom;  // nothing applied

  // Applied in blob order, so if an id occurs twice its last record is set last. Parameters that
  // the blob doesn't mention are left alone.
  for (const pendingValue& v : pending) v.param->SetNormalized(v.value);
  return custom;
}

Error Manager::decodeParams(ByteReader& reader, int32_t count, std::vector<pendingValue>& pending) const {
  // No reserve from the count: it is not trusted, the records are.
  for (int32_t i = 0; i < count; ++i) {
    uint32_t id = 0;
    if (Error err = readLE(reader, id)) return Errorf("read parameter id: %w", err);
    uint64_t bits = 0;
    if (Error err = readLE(reader, bits)) return Errorf("read parameter %d value: %w", id, err);
    // An id the registry doesn't know is dropped after its 12 bytes are read, which keeps the next
    // record aligned and lets blobs with other parameters load.
    if (param::Parameter* p = registry_->Get(id)) pending.push_back({p, std::bit_cast<double>(bits)});
  }
  return Error();
}

Error Manager::loadCustom(ByteReader& reader, uint32_t version) const {
  uint32_t marker = 0;
  if (Error err = readLE(reader, marker)) return Errorf("read custom state marker: %w", err);
  if (marker == 0) return Error();

  if (version == 1) {  // the custom data runs to the end
    // Version 1 stores no length, so the load function gets the reader itself and has to find its
    // own end.
    if (customLoad_) {
      if (Error err = customLoad_(reader)) return Errorf("load custom state: %w", err);
      return Error();
    }
    if (Error err = discardRest(reader)) return Errorf("skip custom state: %w", err);
    return ErrNoCustomLoader;
  }

  uint64_t length = 0;
  if (Error err = readLE(reader, length)) return Errorf("read custom state length: %w", err);
  // Checked before any custom byte is read; the limit is 64 * 1048576 = 67108864 bytes, and a
  // length of exactly that is accepted.
  if (length > kMaxCustomLength) {
    return Errorf("%w: custom state length %d exceeds limit %d", ErrInvalidFormat, length, kMaxCustomLength);
  }
  if (customLoad_) {
    LimitedReader section(reader, length);
    if (Error err = customLoad_(section)) return Errorf("load custom state: %w", err);
    // The load function may stop early; draining its section moves the outer reader past the
    // custom bytes it left.
    if (Error err = discardRest(section)) return Errorf("skip trailing custom state: %w", err);
    return Error();
  }
  // Data that ends before the stated length gives an error other than ErrNoCustomLoader, so Load
  // then applies no values.
  if (Error err = discardExactly(reader, length)) return Errorf("skip custom state: %w", err);
  return ErrNoCustomLoader;
}

}  // namespace corvex::state
