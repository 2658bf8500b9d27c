/*
 * Turns a factory program list into one stepped parameter inside a registry, and checks the errors
 * when that fails. The cases start from the same valid three-program list, edited where a row
 * needs a broken one. Success is judged through the returned parameter and the registry's own
 * lookup, failure through the message, the error chain and the ID staying free.
 */
#include "framework/param/program_parameter.h"

#include <gtest/gtest.h>

#include <functional>

#include "framework/param/errors.h"
#include "framework/param/registry.h"

namespace corvex::param {
namespace {

plugin::FactoryProgramList programList() {
  // 9 is the ID the parameter is looked up by, and the final 2 is the default index, which selects
  // "Hot".
  return plugin::FactoryProgramList{1, "Factory", 9, {"Clean", "Warm", "Hot"}, 2};
}

TEST(ProgramParameter, RegistersOneChoicePerProgramAtTheDefault) {
  Registry registry;
  auto [p, err] = RegisterProgramParameter(programList(), &registry);
  ASSERT_FALSE(err) << err.Message();
  EXPECT_EQ(registry.Get(9), p.get());
  // Three programs have two steps between them.
  EXPECT_EQ(p->StepCount, 2);
  EXPECT_EQ(p->GetPlain(), 2.0);
  EXPECT_NE(p->Flags & kIsProgramChange, 0u);
  EXPECT_EQ(p->UnitID, 0);
}

// Without a cause the messages stand alone; with one they wrap it, so a
// face can match its own kind. A refused registration always wraps the
// registry's error.
TEST(ProgramParameter, ErrorsWrapTheGivenCause) {
  const Error cause = Error::New("invalid argument");
  const auto list = [](std::function<void(plugin::FactoryProgramList&)> edit) {
    plugin::FactoryProgramList l = programList();
    edit(l);
    return l;
  };
  const struct {
    const char* name;
    plugin::FactoryProgramList list;
    const char* message;
  } cases[] = {
      {"default past the end", list([](auto& l) { l.DefaultIndex = 3; }), "invalid factory program list"},
      {"empty program name", list([](auto& l) { l.Names[1].clear(); }), "empty name for factory program 1"},
  };
  for (const auto& c : cases) {
    Registry registry;
    EXPECT_EQ(RegisterProgramParameter(c.list, &registry).second.Message(), c.message) << c.name;
    // The same registry serves again, which works because the refused first call left nothing
    // under ID 9.
    const Error wrapped = RegisterProgramParameter(c.list, &registry, cause).second;
    EXPECT_EQ(wrapped.Message(), std::string(c.message) + ": invalid argument") << c.name;
    EXPECT_TRUE(Is(wrapped, cause)) << c.name;
    EXPECT_EQ(registry.Get(9), nullptr) << c.name;
  }
  EXPECT_EQ(RegisterProgramParameter(programList(), nullptr).second.Message(), "invalid factory program list");

  Registry taken;
  ASSERT_FALSE(RegisterProgramParameter(programList(), &taken).second);
  // The list itself is valid here, so the registry refuses it for the taken ID, and the cause
  // passed in must not appear in the chain.
  const Error dup = RegisterProgramParameter(programList(), &taken, cause).second;
  EXPECT_TRUE(Is(dup, ErrDuplicateID));
  EXPECT_FALSE(Is(dup, cause));
}

}  // namespace
}  // namespace corvex::param
