// A minimal host for release checks, built for the platform under test
// (the Windows check runs it under Wine on the unpacked archive): loads a
// bundle through hostlib, and for every class renders a second of a sine,
// saves the state, restores it into a fresh instance and saves again;
// fails on a load error, a refused call, a sample that is not finite or a
// state that does not come back the same.
//
//   bundle_check_host BUNDLE.vst3
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/format.h"
#include "hostlib/bundle.h"
#include "hostlib/factory.h"
#include "hostlib/process_data.h"
#include "hostlib/session.h"

namespace {

using corvex::Error;
using namespace corvex::hostlib;

constexpr double kRate = 48000.0;
constexpr int32_t kBlock = 512;
constexpr int kBlocks = 94;  // a second at 48 kHz

Error renderAndState(::vst3::IPluginFactory* factory, const ClassInfo& c, std::vector<uint8_t>* state) {
  std::unique_ptr<Session> s;
  if (Error err = Session::Open(factory, c.cid, &s)) return err;
  if (Error err = s->Start(kRate, kBlock)) return err;
  ProcessBlock block(s->busChannels(0), s->busChannels(1), kBlock);
  double phase = 0;
  for (int b = 0; b < kBlocks; ++b) {
    for (size_t bus = 0; bus < s->busChannels(0).size(); ++bus) {
      for (int32_t ch = 0; ch < s->busChannels(0)[bus]; ++ch) {
        std::vector<float>& in = block.samples(0, static_cast<int>(bus), ch);
        for (int32_t i = 0; i < kBlock; ++i) in[i] = static_cast<float>(0.5 * std::sin(phase + 0.0575958653 * i));
      }
    }
    phase += 0.0575958653 * kBlock;
    if (Error err = s->Process(block.data())) return err;
    for (size_t bus = 0; bus < s->busChannels(1).size(); ++bus) {
      for (int32_t ch = 0; ch < s->busChannels(1)[bus]; ++ch) {
        for (float v : block.samples(1, static_cast<int>(bus), ch)) {
          if (!std::isfinite(v)) return corvex::Errorf("%s: a sample is not finite", c.name);
        }
      }
    }
  }
  if (Error err = s->Stop()) return err;
  return s->GetState(state);
}

Error restoreAndCompare(::vst3::IPluginFactory* factory, const ClassInfo& c, const std::vector<uint8_t>& state) {
  std::unique_ptr<Session> s;
  if (Error err = Session::Open(factory, c.cid, &s)) return err;
  if (Error err = s->SetState(state)) return err;
  std::vector<uint8_t> again;
  if (Error err = s->GetState(&again)) return err;
  if (again != state) return corvex::Errorf("%s: the restored state saves differently", c.name);
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bundle_check_host BUNDLE.vst3\n");
    return 2;
  }
  std::unique_ptr<Bundle> bundle;
  if (Error err = Bundle::Open(argv[1], &bundle)) {
    std::fprintf(stderr, "bundle_check_host: %s\n", err.Message().c_str());
    return 1;
  }
  std::vector<ClassInfo> classes;
  if (Error err = GetClasses(bundle->factory(), &classes)) {
    std::fprintf(stderr, "bundle_check_host: %s\n", err.Message().c_str());
    return 1;
  }
  int failed = 0;
  for (const ClassInfo& c : classes) {
    std::vector<uint8_t> state;
    Error err = renderAndState(bundle->factory(), c, &state);
    if (!err) err = restoreAndCompare(bundle->factory(), c, state);
    std::printf("%s %s: %s\n", err ? "FAIL" : "ok", c.name.c_str(), err ? err.Message().c_str() : "rendered, state restored");
    if (err) ++failed;
  }
  if (Error err = bundle->Close()) {
    std::fprintf(stderr, "bundle_check_host: %s\n", err.Message().c_str());
    return 1;
  }
  std::printf("%zu classes, %d failed\n", classes.size(), failed);
  return classes.empty() || failed ? 1 : 0;
}
