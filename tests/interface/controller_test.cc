// The edit controller's failure answers on a real component: registered
// and unregistered IDs, texts that do not parse, null pointers.
#include <cmath>

#include "instance_fixture.h"

namespace {

using namespace vst3;
using corvex::testing::BundleFixture;
using corvex::testing::Faces;

TEST(Controller, FailureAnswers) {
  BundleFixture bundle(COILWARM_BUNDLE);
  Faces f = bundle.create(bundle.classNamed("Coilwarm (Oct 2011 x64)"));  // 0: DC filter, 1 to 100 Hz
  IEditController* c = f.controller;
  const IEditControllerVtbl* v = c->vtbl;
  constexpr ParamID kDC = 0, kUnknown = 77;

  // Conversions: an unregistered ID returns its input unchanged.
  EXPECT_EQ(v->normalizedParamToPlain(c, kDC, 1.0), 100.0);
  EXPECT_EQ(v->normalizedParamToPlain(c, kUnknown, 0.3), 0.3);
  EXPECT_EQ(v->plainParamToNormalized(c, kDC, 1.0), 0.0);
  EXPECT_EQ(v->plainParamToNormalized(c, kUnknown, 42.0), 42.0);

  // Get and set.
  const double dc = v->getParamNormalized(c, kDC);
  EXPECT_GT(dc, 0.0);
  EXPECT_EQ(v->getParamNormalized(c, kUnknown), 0.0);
  EXPECT_EQ(v->setParamNormalized(c, kUnknown, 0.5), kResultFalse);
  EXPECT_EQ(v->setParamNormalized(c, kDC, std::nan("")), kResultOk);
  EXPECT_EQ(v->getParamNormalized(c, kDC), dc) << "NaN changes nothing";

  // Value by string: the result is written only on success.
  char16 fifty[] = u"50";
  char16 words[] = u"fifty";
  const struct {
    const char* name;
    ParamID id;
    char16* text;
    bool nullResult;
    tresult want;
    double result;
  } byString[] = {
      {"a number", kDC, fifty, false, kResultOk, v->plainParamToNormalized(c, kDC, 50.0)},
      {"text that does not parse", kDC, words, false, kResultFalse, -7.0},
      {"a null text (empty)", kDC, nullptr, false, kResultFalse, -7.0},
      {"a null result", kDC, fifty, true, kResultFalse, -7.0},
      {"an unregistered ID", kUnknown, fifty, false, kResultFalse, -7.0},
  };
  for (const auto& r : byString) {
    double result = -7.0;
    EXPECT_EQ(v->getParamValueByString(c, r.id, r.text, r.nullResult ? nullptr : &result), r.want) << r.name;
    EXPECT_EQ(result, r.result) << r.name;
  }

  // String by value and parameter info.
  String128 text;
  EXPECT_EQ(v->getParamStringByValue(c, kDC, 0.5, nullptr), kResultOk) << "a null string is tolerated";
  EXPECT_EQ(v->getParamStringByValue(c, kUnknown, 0.5, text), kResultFalse);
  ParameterInfo info;
  EXPECT_EQ(v->getParameterInfo(c, -1, &info), kResultFalse);
  EXPECT_EQ(v->getParameterInfo(c, 0, nullptr), kResultFalse);
  EXPECT_EQ(v->getParameterInfo(c, 0, &info), kResultOk);
  EXPECT_EQ(info.id, kDC);
  BundleFixture::release(f);
}

}  // namespace
