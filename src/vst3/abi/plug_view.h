// IPlugView (an editor), the host's IPlugFrame that embeds it, and
// IPlugViewContentScaleSupport.
#pragma once

#include "vst3/abi/funknown.h"

namespace vst3 {

// An editor view and its host frame hold pointers to each other, hence this forward declaration.
// The host checks isPlatformTypeSupported, hands over its frame with setFrame, and calls attached
// with a native parent window; removed ends that attachment. Size changes travel both ways: the
// host announces them through onSize, and the view asks for them through the frame's resizeView.
// Content scaling is a separate interface, queried from the view.
struct IPlugFrame;

// Stores edges, not a width and height: left 10, top 20, right 410, bottom 320 describes a view of
// 400 by 300.
struct ViewRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};
static_assert(sizeof(ViewRect) == 16);
static_assert(offsetof(ViewRect, left) == 0);
static_assert(offsetof(ViewRect, top) == 4);
static_assert(offsetof(ViewRect, right) == 8);
static_assert(offsetof(ViewRect, bottom) == 12);

struct IPlugViewVtbl {
  QueryInterfaceFn queryInterface;
  AddRefFn addRef;
  ReleaseFn release;
  tresult (*isPlatformTypeSupported)(void* self, FIDString type);
  // The type string tells how to interpret parent, which is an untyped native window handle, so
  // both must belong to the same platform.
  tresult (*attached)(void* self, void* parent, FIDString type);
  tresult (*removed)(void* self);
  tresult (*onWheel)(void* self, float distance);
  tresult (*onKeyDown)(void* self, char16 key, int16_t keyCode, int16_t modifiers);
  tresult (*onKeyUp)(void* self, char16 key, int16_t keyCode, int16_t modifiers);
  tresult (*getSize)(void* self, ViewRect* size);
  tresult (*onSize)(void* self, ViewRect* newSize);
  tresult (*onFocus)(void* self, TBool state);
  tresult (*setFrame)(void* self, IPlugFrame* frame);
  tresult (*canResize)(void* self);
  // The rectangle is both input and output: the view may adjust the proposed size in place.
  tresult (*checkSizeConstraint)(void* self, ViewRect* rect);
};
static_assert(offsetof(IPlugViewVtbl, isPlatformTypeSupported) == 3 * sizeof(void*));
static_assert(offsetof(IPlugViewVtbl, attached) == 4 * sizeof(void*));
static_assert(offsetof(IPlugViewVtbl, removed) == 5 * sizeof(void*));
static_assert(offsetof(IPlugViewVtbl, onWheel) == 6 * sizeof(void*));
static_assert(offsetof(IPlugViewVtbl, onKeyDown) == 7 * sizeof(void*));
static_assert(offsetof(IPlugViewVtbl, onKeyUp) == 8 * sizeof(void*));
static_assert(offsetof(IPlugViewVtbl, getSize) == 9 * sizeof(void*));
static_assert(offsetof(IPlugViewVtbl, onSize) == 10 * sizeof(void*));
static_assert(offsetof(IPlugViewVtbl, onFocus) == 11 * sizeof(void*));
static_assert(offsetof(IPlugViewVtbl, setFrame) == 12 * sizeof(void*));
static_assert(offsetof(IPlugViewVtbl, canResize) == 13 * sizeof(void*));
static_assert(offsetof(IPlugViewVtbl, checkSizeConstraint) == 14 * sizeof(void*));
static_assert(sizeof(IPlugViewVtbl) == 15 * sizeof(void*));

struct IPlugView {
  const IPlugViewVtbl* vtbl;
};

struct IPlugFrameVtbl {
  QueryInterfaceFn queryInterface;
  AddRefFn addRef;
  ReleaseFn release;
  // The view passes itself so that the frame knows which editor is asking. The host answers by
  // calling onSize on that view, possibly before this call returns.
  tresult (*resizeView)(void* self, IPlugView* view, ViewRect* newSize);
};
static_assert(offsetof(IPlugFrameVtbl, resizeView) == 3 * sizeof(void*));
static_assert(sizeof(IPlugFrameVtbl) == 4 * sizeof(void*));

struct IPlugFrame {
  const IPlugFrameVtbl* vtbl;
};

struct IPlugViewContentScaleSupportVtbl {
  QueryInterfaceFn queryInterface;
  AddRefFn addRef;
  ReleaseFn release;
  // The factor is a 4-byte float, not a double like ParamValue; 1.5 means 150 percent scaling.
  tresult (*setContentScaleFactor)(void* self, ScaleFactor factor);
};
static_assert(offsetof(IPlugViewContentScaleSupportVtbl, setContentScaleFactor) ==
              3 * sizeof(void*));
static_assert(sizeof(IPlugViewContentScaleSupportVtbl) == 4 * sizeof(void*));

struct IPlugViewContentScaleSupport {
  const IPlugViewContentScaleSupportVtbl* vtbl;
};

}  // namespace vst3
