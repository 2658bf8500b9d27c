// Each mode's per-frame chain on both channels, cut into stages.
//
// A chain is constructed from an engine (copying its memories), runs one
// frame as stage<0> .. stage<kStages - 1>, each stage taking the previous
// stage's `carry`, and writes its memories back with store(). Stage 0 takes
// the cross-fed input in v[0]; the last stage leaves the output in v[0].
// No two stages share a memory, so a stage may run on a later frame than
// the stage after it (the scheduled path) and every memory still sees its
// frames in order: the bits are those of the plain chain.
#pragma once

#if defined(__SSE2__)

#include <type_traits>

#include "two_lane.h"

namespace coilwarm::two_lane {

// The values handed from one stage to the next.
struct carry {
  vec v[4];
};

// modeX86: head, the odd upsampling branch's three sections, then shaper
// and delay.
class chainX86 {
 public:
  static constexpr int kStages = 4;

  explicit chainX86(transformer& t)
      : head_(t),
        s0_(t.channels[0].up.branches[1][0], t.channels[1].up.branches[1][0]),
        s1_(t.channels[0].up.branches[1][1], t.channels[1].up.branches[1][1]),
        s2_(t.channels[0].up.branches[1][2], t.channels[1].up.branches[1][2]) {
    for (int k = 0; k < 3; ++k) delay_[k] = lanes(t.channels[0].delay[k], t.channels[1].delay[k]);
  }
  void store(transformer& t) const {
    head_.store(t);
    s0_.store(t.channels[0].up.branches[1][0], t.channels[1].up.branches[1][0]);
    s1_.store(t.channels[0].up.branches[1][1], t.channels[1].up.branches[1][1]);
    s2_.store(t.channels[0].up.branches[1][2], t.channels[1].up.branches[1][2]);
    for (int c = 0; c < 2; ++c) {
      t.channels[c].delay = {lane(delay_[0], c), lane(delay_[1], c), lane(delay_[2], c)};
    }
  }

  template <int K>
  carry stage(const carry& in) {
    if constexpr (K == 0) {
      return {head_.process(in.v[0])};
    } else if constexpr (K == 1) {
      return {s0_.process(mul(both(kGain), in.v[0]))};
    } else if constexpr (K == 2) {
      return {s1_.process(in.v[0])};
    } else {
      const vec b = s2_.process(in.v[0]);
      const vec out = mul(both(0.5), delay_[0]);
      delay_[0] = delay_[1];
      delay_[1] = delay_[2];
      delay_[2] = shape2(b);
      return {out};
    }
  }

 private:
  head2<false> head_;
  section2 s0_, s1_, s2_;
  vec delay_[3];
};

// modeX64: head, both upsampling branches section by section, the shaper,
// both downsampling branches section by section, the average.
class chainX64 {
 public:
  static constexpr int kStages = 7;

  explicit chainX64(transformer& t) : head_(t) {
    for (int b = 0; b < 2; ++b) {
      for (int s = 0; s < 3; ++s) {
        up_[b][s] = section2(t.channels[0].up.branches[b][s], t.channels[1].up.branches[b][s]);
        down_[b][s] = section2(t.channels[0].down.branches[b][s], t.channels[1].down.branches[b][s]);
      }
    }
  }
  void store(transformer& t) const {
    head_.store(t);
    for (int b = 0; b < 2; ++b) {
      for (int s = 0; s < 3; ++s) {
        up_[b][s].store(t.channels[0].up.branches[b][s], t.channels[1].up.branches[b][s]);
        down_[b][s].store(t.channels[0].down.branches[b][s], t.channels[1].down.branches[b][s]);
      }
    }
  }

  template <int K>
  carry stage(const carry& in) {
    if constexpr (K == 0) {
      return {head_.process(in.v[0])};
    } else if constexpr (K == 1) {
      const vec u = mul(both(kGain), in.v[0]);
      return {up_[0][0].process(u), up_[1][0].process(u)};
    } else if constexpr (K == 2) {
      return {up_[0][1].process(in.v[0]), up_[1][1].process(in.v[1])};
    } else if constexpr (K == 3) {
      // (shape(a), shape(b)), a earlier in time.
      return {shape2(up_[0][2].process(in.v[0])), shape2(up_[1][2].process(in.v[1]))};
    } else if constexpr (K == 4) {
      // The later sample (from branch 1) goes through branch 0, the earlier
      // through branch 1: v[0] becomes z0's, v[1] z1's.
      return {down_[0][0].process(in.v[1]), down_[1][0].process(in.v[0])};
    } else if constexpr (K == 5) {
      return {down_[0][1].process(in.v[0]), down_[1][1].process(in.v[1])};
    } else {
      const vec z0 = down_[0][2].process(in.v[0]);
      const vec z1 = down_[1][2].process(in.v[1]);
      return {mul(both(0.5), add(z0, z1))};
    }
  }

 private:
  head2<true> head_;
  section2 up_[2][3];
  section2 down_[2][3];
};

// modeIsolating: head, then the 4x cascade one stage pair at a time. up2
// and down2 serve both halves of a frame, the first half first, so each
// of their stages runs twice within its own pipeline stage.
class chainIsolating {
 public:
  static constexpr int kStages = 13;

  explicit chainIsolating(transformer& t)
      : head_(t),
        up1_(t.channels[0].cascade->up1->Stages(), t.channels[1].cascade->up1->Stages()),
        up2_(t.channels[0].cascade->up2->Stages(), t.channels[1].cascade->up2->Stages()),
        down1_(t.channels[0].cascade->down1->Stages(), t.channels[1].cascade->down1->Stages()),
        down2_(t.channels[0].cascade->down2->Stages(), t.channels[1].cascade->down2->Stages()) {}
  void store(transformer& t) const {
    head_.store(t);
    up1_.store(t.channels[0].cascade->up1->Stages(), t.channels[1].cascade->up1->Stages());
    up2_.store(t.channels[0].cascade->up2->Stages(), t.channels[1].cascade->up2->Stages());
    down1_.store(t.channels[0].cascade->down1->Stages(), t.channels[1].cascade->down1->Stages());
    down2_.store(t.channels[0].cascade->down2->Stages(), t.channels[1].cascade->down2->Stages());
  }

  template <int K>
  carry stage(const carry& in) {
    const vec* v = in.v;
    if constexpr (K == 0) {
      const vec h = head_.process(v[0]);
      return {h, h};
    } else if constexpr (K >= 1 && K <= 3) {
      // up1: even branch on v[0] (-> p0), odd branch on v[1] (-> p1).
      constexpr int s = 2 * (K - 1);
      const vec p0 = up1_.stages[s].process(v[0]);
      const vec p1 = up1_.stages[s + 1].process(v[1]);
      if constexpr (K == 3) return {p0, p0, p1, p1};  // up2's inputs, both branches
      return {p0, p1};
    } else if constexpr (K >= 4 && K <= 6) {
      // up2 on p0 (even -> q0, odd -> q1), then on p1 (q2, q3); the last
      // pair of stages also shapes: s(q) = single(shape(q)).
      constexpr int s = 2 * (K - 4);
      carry out;
      out.v[0] = up2_.stages[s].process(v[0]);
      out.v[1] = up2_.stages[s + 1].process(v[1]);
      out.v[2] = up2_.stages[s].process(v[2]);
      out.v[3] = up2_.stages[s + 1].process(v[3]);
      if constexpr (K == 6) {
        for (vec& q : out.v) q = toSingle2(shape2(q));
        // down2 takes (first, second) = (s(q0), s(q1)): the later sample
        // through the even branch, the earlier through the odd one.
        return {out.v[1], out.v[0], out.v[3], out.v[2]};
      }
      return out;
    } else if constexpr (K >= 7 && K <= 9) {
      // down2 on the first half (v[0] even, v[1] odd), then the second.
      constexpr int s = 2 * (K - 7);
      carry out;
      out.v[0] = down2_.stages[s].process(v[0]);
      out.v[1] = down2_.stages[s + 1].process(v[1]);
      out.v[2] = down2_.stages[s].process(v[2]);
      out.v[3] = down2_.stages[s + 1].process(v[3]);
      if constexpr (K == 9) {
        const vec r0 = toSingle2(mul(both(0.5), add(out.v[0], out.v[1])));
        const vec r1 = toSingle2(mul(both(0.5), add(out.v[2], out.v[3])));
        return {r1, r0};  // down1: r1 (later) through even, r0 through odd
      }
      return out;
    } else {
      constexpr int s = 2 * (K - 10);
      const vec a = down1_.stages[s].process(v[0]);
      const vec b = down1_.stages[s + 1].process(v[1]);
      if constexpr (K == 12) return {toSingle2(mul(both(0.5), add(a, b)))};
      return {a, b};
    }
  }

 private:
  head2<true> head_;
  resampler2 up1_, up2_, down1_, down2_;
};

// One frame through every stage of a chain, in order.
template <typename Chain, int K = 0>
inline carry runFrame(Chain& chain, const carry& in) {
  if constexpr (K == Chain::kStages) {
    return in;
  } else {
    return runFrame<Chain, K + 1>(chain, chain.template stage<K>(in));
  }
}

// Calls f(std::type_identity<Chain>{}) with the chain of `mode`.
template <typename F>
inline void forModeChain(processingMode mode, F&& f) {
  switch (mode) {
    case processingMode::modeX86: return f(std::type_identity<chainX86>{});
    case processingMode::modeX64: return f(std::type_identity<chainX64>{});
    case processingMode::modeIsolating: return f(std::type_identity<chainIsolating>{});
  }
}

}  // namespace coilwarm::two_lane

#endif
