/*
 * Checks that an error is recognised by its identity or its numeric code, not by its text. Errorf
 * with %w and Join build chains around a cause; Is and vst3::IsKind search those chains, while
 * Message flattens them into one string. A null error tests false and has an empty message.
 */
#include "base/error.h"

#include <gtest/gtest.h>

#include "base/format.h"
#include "vst3/errors.h"

namespace corvex {
namespace {

// Shared by several tests, because a match needs this very kind: a second Error::New with the same
// text is a different one.
const Error ErrSentinel = Error::New("sentinel");

TEST(Error, NoErrorIsFalseAndEmpty) {
  Error none;
  EXPECT_FALSE(none);
  EXPECT_EQ(none.Message(), "");
  EXPECT_TRUE(Is(none, Error()));
  EXPECT_FALSE(Is(none, ErrSentinel));
}

TEST(Error, SentinelMatchesThroughWrappingButNotByMessage) {
  Error wrapped = Errorf("outer: %w", Errorf("middle %d: %w", 3, ErrSentinel));
  EXPECT_EQ(wrapped.Message(), "outer: middle 3: sentinel");
  EXPECT_TRUE(Is(wrapped, ErrSentinel));
  EXPECT_FALSE(Is(wrapped, Error::New("sentinel")));  // same text, other kind
  EXPECT_FALSE(Is(Errorf("no cause: %v", ErrSentinel), ErrSentinel));  // %v does not wrap
}

TEST(Error, NumberedKindsMatchByCodeThroughWrappingAndJoins) {
  Error err = Errorf("set component state: %w", vst3::MakeError(vst3::ErrShortRead));
  EXPECT_EQ(err.Message(), "set component state: short read");
  EXPECT_TRUE(vst3::IsKind(err, vst3::ErrShortRead));
  EXPECT_FALSE(vst3::IsKind(err, vst3::ErrShortWrite));
  Error joined = Join({Error::New("a"), err});
  EXPECT_TRUE(vst3::IsKind(joined, vst3::ErrShortRead));
}

TEST(Error, KindMessages) {
  // The last two rows, -8 and 0, lie just outside the codes -7 to -1 and get the fallback text.
  const struct {
    long code;
    const char* message;
  } cases[] = {{-1, "not implemented"}, {-2, "invalid argument"}, {-3, "nil stream"},
               {-4, "short read"},      {-5, "invalid length"},   {-6, "stream failure"},
               {-7, "short write"},     {-8, "unknown error"},    {0, "unknown error"}};
  for (const auto& c : cases) EXPECT_EQ(vst3::MakeError(c.code).Message(), c.message) << c.code;
}

TEST(Error, JoinListsMembersByLineAndDropsNulls) {
  EXPECT_FALSE(Join({}));
  // Nulls alone join to a null error, so the joined result tests true only when some member is a
  // real error.
  EXPECT_FALSE(Join({Error(), Error()}));
  Error joined = Join({Error::New("first"), Error(), ErrSentinel});
  EXPECT_EQ(joined.Message(), "first\nsentinel");
  EXPECT_TRUE(Is(joined, ErrSentinel));
  EXPECT_TRUE(Is(Errorf("ctx: %w", joined), ErrSentinel));
}

}  // namespace
}  // namespace corvex
