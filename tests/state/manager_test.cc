// The state blob: its exact bytes, every refusal with its message, and the
// rule that a refused blob changes no value.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <random>

#include "framework/param/builder.h"
#include "framework/state/buffer.h"
#include "framework/state/manager.h"
#include "vst3/errors.h"

namespace {

using namespace corvex;
using corvex::state::BufferReader;
using corvex::state::BufferWriter;
using corvex::state::Manager;
using Bytes = std::vector<uint8_t>;

// Two parameters with IDs 0 and 1, set to 0.25 and 1.0. The refused blobs below carry other values
// where they hold records, so a partly applied load shows up in values().
struct Fixture {
  param::Registry registry;
  param::ParameterPtr p0 = param::New(0, "zero").Build();
  param::ParameterPtr p1 = param::New(1, "one").Build();
  Fixture() {
    EXPECT_FALSE(registry.Add(p0, p1));
    p0->SetNormalized(0.25);
    p1->SetNormalized(1.0);
  }
  std::pair<double, double> values() const { return {p0->GetNormalized(), p1->GetNormalized()}; }
};

// Lowest byte first, whatever the machine's own byte order: version 2 becomes 02 00 00 00.
void put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void put64(Bytes& b, uint64_t v) {
  for (int i = 0; i < 8; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// A record takes 12 bytes: a 4-byte ID and the 8 bytes of the double's bit pattern, so values are
// compared and restored without rounding.
void putRecord(Bytes& b, uint32_t id, double value) {
  put32(b, id);
  put64(b, std::bit_cast<uint64_t>(value));
}
// Makes 14 bytes: 6 of magic, 4 of version, 4 of count. The count is signed so that a test can
// write -1, which is stored as FF FF FF FF.
Bytes header(uint32_t version, int32_t count) {
  Bytes b = {'C', 'O', 'R', 'V', 'E', 'X'};
  put32(b, version);
  put32(b, static_cast<uint32_t>(count));
  return b;
}
Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Error load(const Manager& m, const Bytes& b) {
  BufferReader r(b);
  return m.Load(r);
}
Bytes save(const Manager& m) {
  BufferWriter w;
  EXPECT_FALSE(m.Save(w));
  return w.take();
}

TEST(StateBlob, SavesTheDocumentedBytes) {
  Fixture f;
  Manager m(&f.registry);
  Bytes expect = header(2, 2);
  putRecord(expect, 0, 0.25);
  putRecord(expect, 1, 1.0);
  put32(expect, 0);
  // 14 bytes of header, two records of 12 and a 4-byte zero marker give 42.
  EXPECT_EQ(expect.size(), 42u);
  EXPECT_EQ(save(m), expect);

  m.SetCustomSaveFunc([](plugin::ByteWriter& w) {
    const uint8_t three[3] = {7, 8, 9};
    size_t put = 0;
    return w.Write(three, 3, put);
  });
  Bytes custom = header(2, 2);
  putRecord(custom, 0, 0.25);
  putRecord(custom, 1, 1.0);
  // A version 2 custom section is a marker of 1, a 64-bit length and the data, so the blob grows
  // from 42 to 42 + 8 + 3 = 53 bytes.
  put32(custom, 1);
  put64(custom, 3);
  custom.insert(custom.end(), {7, 8, 9});
  EXPECT_EQ(custom.size(), 53u);
  EXPECT_EQ(save(m), custom);
}

TEST(StateBlob, WithoutRegistryNothingIsSavedOrLoaded) {
  Manager m;
  BufferWriter w;
  // The missing registry must be noticed before the first write, or the writer would be left
  // holding part of a header.
  EXPECT_TRUE(Is(m.Save(w), state::ErrNilRegistry));
  EXPECT_TRUE(w.bytes().empty());
  EXPECT_EQ(load(m, header(2, 0)).Message(), "state manager requires a parameter registry");
}

TEST(StateBlob, SaveErrorsNameTheFieldAndKeepTheCause) {
  Fixture f;
  Manager m(&f.registry);
  m.SetCustomSaveFunc([](plugin::ByteWriter&) { return Error::New("disk on fire"); });
  BufferWriter w;
  Error err = m.Save(w);
  EXPECT_EQ(err.Message(), "save custom state: disk on fire");

  // A writer that takes only the first n bytes, for every n short of a blob.
  struct Capped : plugin::ByteWriter {
    size_t left;
    explicit Capped(size_t n) : left(n) {}
    Error Write(const uint8_t*, size_t size, size_t& put) override {
      // Takes what still fits and reports it in put, so a write crossing the cap is partial and
      // comes with ErrShortWrite.
      put = std::min(size, left);
      left -= put;
      return put < size ? vst3::MakeError(vst3::ErrShortWrite) : Error();
    }
  };
  Manager plain(&f.registry);
  // Each cap is the offset at which the named field starts, so the fields before it fit and that
  // one fails. For 18: magic 6, version 4, count 4 and the first ID 4 are written, then the value
  // gets no byte.
  const std::pair<size_t, const char*> cases[] = {
      {0, "write state header: "},       {6, "write state version: "},     {10, "write parameter count: "},
      {14, "write parameter 0 id: "},    {18, "write parameter 0 value: "}, {26, "write parameter 1 id: "},
      {38, "write custom state marker: "},
  };
  for (auto [cap, prefix] : cases) {
    Capped c(cap);
    Error e = plain.Save(c);
    ASSERT_TRUE(e) << cap;
    // rfind with position 0 matches only at the start of the message. The text after the prefix is
    // left open, and the kind check shows that wrapping keeps the cause.
    EXPECT_EQ(e.Message().rfind(prefix, 0), 0u) << e.Message();
    EXPECT_TRUE(vst3::IsKind(e, vst3::ErrShortWrite));
  }
}

struct LoadCase {
  const char* name;
  Bytes blob;
  const char* message;  // empty: loads
  Error kind;
};

TEST(StateBlob, RefusedBlobsGiveTheirMessageAndChangeNothing) {
  // Header and two records, 38 bytes with no marker. It serves as the "no marker" case and as the
  // base for the blobs with a custom section.
  Bytes records = header(2, 2);
  putRecord(records, 0, 0.5);
  putRecord(records, 1, 0.0);
  Bytes v2Custom = records;
  put32(v2Custom, 1);
  put64(v2Custom, 4);
  v2Custom.insert(v2Custom.end(), {1, 2});  // two of four bytes
  // Announces one byte more than the limit and carries no data: the length alone must be refused,
  // before anything is skipped or read.
  Bytes hugeCustom = records;
  put32(hugeCustom, 1);
  put64(hugeCustom, state::kMaxCustomLength + 1);
  Bytes negative = header(2, -1);
  const Bytes noCount = header(2, 0);
  // Announces three records but holds one, so the load ends cleanly at the second ID and reports
  // EOF.
  Bytes tooMany = header(2, 3);
  putRecord(tooMany, 0, 0.5);

  // A read that gets no byte gives EOF, one that gets some but too few gives unexpected EOF: an
  // empty blob against 3 of 6 magic bytes. "no count" keeps 1 of the 4 count bytes (11 - 10), and
  // "cut value" keeps 5 of the last value's 8.
  const LoadCase cases[] = {
      {"empty", {}, "read state header: EOF", plugin::ErrEOF},
      {"short magic", {'C', 'O', 'R'}, "read state header: unexpected EOF", plugin::ErrUnexpectedEOF},
      {"bad magic", concat({'C', 'O', 'R', 'V', 'E', 'Y'}, Bytes(8, 0)), "invalid state format: bad magic header",
       state::ErrInvalidFormat},
      {"version 0", header(0, 0), "unsupported state version: 0 (supported: 1..2)", state::ErrUnsupportedVersion},
      {"version 3", header(3, 0), "unsupported state version: 3 (supported: 1..2)", state::ErrUnsupportedVersion},
      {"no count", Bytes(noCount.begin(), noCount.begin() + 11), "read parameter count: unexpected EOF",
       plugin::ErrUnexpectedEOF},
      {"negative count", negative, "invalid state format: negative parameter count -1", state::ErrInvalidFormat},
      {"count beyond records", tooMany, "read parameter id: EOF", plugin::ErrEOF},
      {"cut value", Bytes(records.begin(), records.end() - 3), "read parameter 1 value: unexpected EOF",
       plugin::ErrUnexpectedEOF},
      {"no marker", records, "read custom state marker: EOF", plugin::ErrEOF},
      {"short custom, no loader", v2Custom, "skip custom state: EOF", plugin::ErrEOF},
      {"custom too long", hugeCustom, "invalid state format: custom state length 67108865 exceeds limit 67108864",
       state::ErrInvalidFormat},
  };
  for (const LoadCase& c : cases) {
    // A fresh fixture for each case, so values changed by one blob cannot hide or cause a failure
    // in the next.
    Fixture f;
    Manager m(&f.registry);
    Error err = load(m, c.blob);
    EXPECT_EQ(err.Message(), c.message) << c.name;
    EXPECT_TRUE(Is(err, c.kind)) << c.name;
    EXPECT_EQ(f.values(), std::make_pair(0.25, 1.0)) << c.name << ": a refused blob changes nothing";
  }
}

// Claims five bytes more than each read gave.
class overclaimingReader final : public plugin::ByteReader {
 public:
  explicit overclaimingReader(const Bytes& b) : inner_(b) {}
  Error Read(uint8_t* data, size_t size, size_t& got) override {
    Error err = inner_.Read(data, size, got);
    // Only a read that gave bytes is inflated, so the end of the data still shows as zero bytes.
    if (got > 0) got += 5;
    return err;
  }

 private:
  BufferReader inner_;
};

TEST(StateBlob, AReaderThatClaimsMoreThanAskedIsNotBelieved) {
  // Custom state without a loader is skipped by its length: an overclaim
  // must count as the bytes asked for, not run past the section. The
  // values apply; the load reports the missing loader, as for any reader.
  Bytes blob = header(2, 2);
  putRecord(blob, 0, 0.5);
  putRecord(blob, 1, 0.0);
  put32(blob, 1);
  put64(blob, 4);
  blob.insert(blob.end(), {1, 2, 3, 4});
  Fixture f;
  Manager m(&f.registry);
  overclaimingReader r(blob);
  Error err = m.Load(r);
  // This error does not mean a refused blob: it is reported although the values were applied, as
  // the next check shows.
  EXPECT_TRUE(Is(err, state::ErrNoCustomLoader)) << err.Message();
  EXPECT_EQ(f.values(), std::make_pair(0.5, 0.0));
}

TEST(StateBlob, ReadersOverAnOverclaimingOneKeepTheirBounds) {
  // A section of 4 of 10 bytes ends after 4, whatever the reader claims.
  const Bytes ten = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  overclaimingReader inner(ten);
  state::LimitedReader section(inner, 4);
  uint8_t buffer[16] = {};
  size_t got = 0;
  // Asks for 16 bytes of a 4-byte section. The inner reader claims 9 for the 4 it gives;
  // subtracting that from the 4 left would wrap the unsigned count, so left() must come out as 0.
  EXPECT_FALSE(section.Read(buffer, sizeof buffer, got));
  EXPECT_EQ(got, 4u);
  EXPECT_EQ(section.left(), 0u);
  // The inner reader still has six bytes, but a used-up section must report its own end and give
  // none of them.
  EXPECT_TRUE(Is(section.Read(buffer, sizeof buffer, got), plugin::ErrEOF));
  EXPECT_EQ(got, 0u);

  // ReadFull believes no more than it asked for, so the last bytes and the
  // end arriving together are still a full read.
  struct lastBytesWithEOF final : plugin::ByteReader {
    Error Read(uint8_t* data, size_t size, size_t& got) override {
      std::fill(data, data + size, uint8_t{7});
      got = size + 5;
      return plugin::ErrEOF;
    }
  } tail;
  uint8_t four[4] = {};
  // The reader fills all four bytes, claims nine and returns ErrEOF in the same call. The buffer
  // is complete, so that error must not reach the caller.
  EXPECT_FALSE(plugin::ReadFull(tail, four, sizeof four));
  EXPECT_EQ(four[3], 7);
}

TEST(StateBlob, AReaderThatStallsEndsTheSkip) {
  // Version-1 custom data runs to the end; without a loader it is skipped
  // until the reader gives nothing, even one that then reports no error.
  Bytes v1 = header(1, 1);
  putRecord(v1, 0, 0.5);
  put32(v1, 1);
  v1.insert(v1.end(), {1, 2, 3});
  struct stalling final : plugin::ByteReader {
    explicit stalling(const Bytes& b) : inner(b) {}
    Error Read(uint8_t* data, size_t size, size_t& got) override {
      Error err = inner.Read(data, size, got);
      // Hides the end from the skip: a loop that stopped only on ErrEOF would never finish here.
      return Is(err, plugin::ErrEOF) ? Error() : err;  // the end, as no bytes and no error
    }
    BufferReader inner;
  } reader(v1);
  Fixture f;
  Manager m(&f.registry);
  EXPECT_TRUE(Is(m.Load(reader), state::ErrNoCustomLoader));
  EXPECT_EQ(f.p0->GetNormalized(), 0.5);
}

TEST(StateBlob, AReadErrorWhileSkippingFailsTheLoad) {
  // Version-1 custom data without a loader is skipped to its end: a reader
  // that fails before the end (here in the second read of the skip) fails
  // the load with its own error.
  Bytes v1 = header(1, 1);
  putRecord(v1, 0, 0.5);
  put32(v1, 1);
  // The blob is 14 + 12 + 4 = 30 bytes so far, so the reader fails at offset 5030, halfway through
  // the 10000 custom bytes added next.
  const size_t failAt = v1.size() + 5000;
  v1.resize(v1.size() + 10000, 7);
  struct failing final : plugin::ByteReader {
    failing(const Bytes& b, size_t at) : inner(b), left(at) {}
    Error Read(uint8_t* data, size_t size, size_t& got) override {
      got = 0;
      if (left == 0) return Error::New("device lost");
      // Capping the request at left makes the failure fall exactly at failAt, whatever read sizes
      // the manager uses.
      Error err = inner.Read(data, std::min(size, left), got);
      left -= got;
      return err;
    }
    BufferReader inner;
    size_t left;
  } reader(v1, failAt);
  Fixture f;
  Manager m(&f.registry);
  Error err = m.Load(reader);
  // The device error must win over the missing loader, since callers can take ErrNoCustomLoader to
  // mean that the values were applied.
  EXPECT_FALSE(Is(err, state::ErrNoCustomLoader));
  EXPECT_EQ(err.Message(), "skip custom state: device lost");
}

TEST(StateBlob, RecordsAreMatchedByIDAndLimited) {
  Fixture f;
  Manager m(&f.registry);
  // The count covers all four records, including the one with an unknown ID, which must still be
  // read past to reach the next.
  Bytes b = header(1, 4);
  putRecord(b, 7, 0.9);                       // not registered: dropped
  putRecord(b, 1, 1.5);                       // limited to 1
  putRecord(b, 0, std::nan(""));              // ignored
  putRecord(b, 1, 0.125);                     // a later record wins
  put32(b, 0);
  b.insert(b.end(), {0xDE, 0xAD});  // after a zero marker: never read
  f.p1->SetNormalized(0.5);
  EXPECT_FALSE(load(m, b));
  EXPECT_EQ(f.values(), std::make_pair(0.25, 0.125));

  // In the blob above the later record hides the limited one. Here 1.5 stands alone, so parameter
  // 1 goes from 0.125 to 1.0 while parameter 0 keeps 0.25.
  Bytes one = header(2, 1);
  putRecord(one, 1, 1.5);
  put32(one, 0);
  EXPECT_FALSE(load(m, one));
  EXPECT_EQ(f.values(), std::make_pair(0.25, 1.0)) << "an omitted ID keeps its value";
}

TEST(StateBlob, CustomSections) {
  Fixture f;
  Bytes seen;
  Manager m(&f.registry);
  // Reads until the reader ends, so seen shows exactly where the manager puts the end of the
  // section.
  m.SetCustomLoadFunc([&](plugin::ByteReader& r) {
    seen.clear();
    uint8_t byte = 0;
    size_t got = 0;
    while (!r.Read(&byte, 1, got) && got == 1) seen.push_back(byte);
    return Error();
  });

  Bytes v1 = header(1, 1);
  putRecord(v1, 0, 0.75);
  put32(v1, 5);  // any non-zero marker
  v1.insert(v1.end(), {1, 2, 3, 4});
  EXPECT_FALSE(load(m, v1));
  EXPECT_EQ(seen, (Bytes{1, 2, 3, 4})) << "version 1: everything after the marker";
  EXPECT_EQ(f.p0->GetNormalized(), 0.75);

  Bytes v2 = header(2, 0);
  // The length says 2 while four bytes follow: the loader must see 5 and 6 only.
  put32(v2, 1);
  put64(v2, 2);
  v2.insert(v2.end(), {5, 6, 7, 8});  // trailing bytes after the section
  EXPECT_FALSE(load(m, v2));
  EXPECT_EQ(seen, (Bytes{5, 6})) << "version 2: exactly the length";

  // A loader that reads nothing: the rest of the section is skipped.
  Manager lazy(&f.registry);
  lazy.SetCustomLoadFunc([](plugin::ByteReader&) { return Error(); });
  EXPECT_FALSE(load(lazy, v2));

  // The limit itself is accepted; the section data may then be short.
  Bytes atLimit = header(2, 0);
  // Announces the full limit but carries no data. With a loader registered the short section is
  // accepted, unlike the "short custom, no loader" case, which fails with EOF.
  put32(atLimit, 1);
  put64(atLimit, state::kMaxCustomLength);
  EXPECT_FALSE(load(lazy, atLimit));
}

TEST(StateBlob, CustomDataWithoutLoaderStillAppliesValues) {
  Fixture f;
  Manager m(&f.registry);
  for (uint32_t version : {1u, 2u}) {
    // The fixture is shared by both rounds; without this reset, the 0.5 left by version 1 would
    // satisfy the check for version 2.
    f.p0->SetNormalized(0.25);
    Bytes b = header(version, 1);
    putRecord(b, 0, 0.5);
    put32(b, 1);
    // Only version 2 stores a length; in version 1 the data follows the marker directly.
    if (version == 2) put64(b, 3);
    b.insert(b.end(), {1, 2, 3});
    Error err = load(m, b);
    EXPECT_TRUE(Is(err, state::ErrNoCustomLoader)) << version;
    EXPECT_EQ(err.Message(), "state contains custom data but no custom load function is registered");
    EXPECT_EQ(f.p0->GetNormalized(), 0.5) << version;
  }
}

TEST(StateBlob, AFailingCustomLoaderChangesNoValue) {
  Fixture f;
  Manager m(&f.registry);
  bool ran = false;
  m.SetCustomLoadFunc([&](plugin::ByteReader&) {
    ran = true;
    return Error::New("bad section");
  });
  Bytes b = header(2, 2);
  putRecord(b, 0, 0.5);
  putRecord(b, 1, 0.5);
  put32(b, 1);
  put64(b, 1);
  b.push_back(0);
  EXPECT_EQ(load(m, b).Message(), "load custom state: bad section");
  EXPECT_TRUE(ran);
  // Both records were read before the loader ran, yet neither shows: values are applied only once
  // the loader has succeeded.
  EXPECT_EQ(f.values(), std::make_pair(0.25, 1.0));

  ran = false;
  Bytes huge = header(2, 0);
  put32(huge, 1);
  put64(huge, state::kMaxCustomLength + 1);
  EXPECT_TRUE(Is(load(m, huge), state::ErrInvalidFormat));
  EXPECT_FALSE(ran) << "an oversized section is refused before the loader runs";
}

// Every truncation and many random byte flips of a valid blob: never a
// crash, and either a complete load or no change at all.
TEST(StateBlob, DamagedBlobsLoadFullyOrNotAtAll) {
  Fixture source;
  source.p0->SetNormalized(0.625);
  source.p1->SetNormalized(0.375);
  Manager saver(&source.registry);
  saver.SetCustomSaveFunc([](plugin::ByteWriter& w) {
    const uint8_t bytes[2] = {1, 1};
    size_t put = 0;
    return w.Write(bytes, 2, put);
  });
  // 52 bytes: 14 of header, 24 of records, 4 of marker, 8 of length and 2 of custom data.
  const Bytes blob = save(saver);

  auto check = [&](const Bytes& damaged, const std::string& what) {
    Fixture f;
    Manager m(&f.registry);
    uint8_t custom[2] = {9, 9};
    m.SetCustomLoadFunc([&](plugin::ByteReader& r) {
      uint8_t got[2];
      if (Error err = plugin::ReadFull(r, got, 2)) return err;
      // Refuses some damage inside the section but not all: flipping the lowest bit of the second
      // byte turns 1 into 0, which still loads.
      if (got[0] != 1 || got[1] > 1) return Error::New("invalid custom state");
      std::memcpy(custom, got, 2);
      return Error();
    });
    Error err = load(m, damaged);
    auto v = f.values();
    // An error must mean no change here. The one error that comes with applied values,
    // ErrNoCustomLoader, cannot occur because a loader is registered.
    if (err) {
      EXPECT_EQ(v, std::make_pair(0.25, 1.0)) << what << ": " << err.Message();
      return;
    }
    // A flip inside a value can give another valid number, so only the range is checked. The
    // comparison is false for NaN, so a NaN that got through would fail too.
    for (double x : {v.first, v.second}) EXPECT_TRUE(x >= 0 && x <= 1) << what;
  };
  for (size_t n = 0; n < blob.size(); ++n) check(Bytes(blob.begin(), blob.begin() + n), "cut at " + std::to_string(n));
  // The fixed seed gives the same damage on each run, so the round number in a failure message is
  // enough to reproduce it.
  std::mt19937 rng(12345);
  for (int i = 0; i < 4000; ++i) {
    Bytes damaged = blob;
    int flips = 1 + static_cast<int>(rng() % 3);
    for (int k = 0; k < flips; ++k) damaged[rng() % damaged.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
    check(damaged, "flip round " + std::to_string(i));
  }
}

TEST(StateBlob, RoundTrip) {
  Fixture a;
  a.p0->SetNormalized(0.1);
  a.p1->SetNormalized(0.9);
  Bytes blob = save(Manager(&a.registry));
  Fixture b;
  EXPECT_FALSE(load(Manager(&b.registry), concat(blob, {1, 2, 3})));  // trailing bytes ignored
  // Exact equality holds even for 0.1 and 0.9, which have no exact binary form, because the blob
  // carries the bits of the doubles.
  EXPECT_EQ(b.values(), a.values());
}

}  // namespace
