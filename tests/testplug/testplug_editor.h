// Processors of the test bundle's "editor" product (CORVEX_TESTPLUG=editor),
// each with one parameter, 0 "Gain", and an editor:
//   full    200 x 120, resizable (100..800 x 60..600), scalable (up to 4),
//           with input; on "X11EmbedWindowID" (Linux) or "HWND" (Windows) a
//           real child window
//           painted 0x3366CC whose pointer drags edit parameter 0 (x over
//           the width), read in its 10 ms timer; on "TestplugHeadless" no
//           window but the same timer; "TestplugHeadlessFailing" starts
//           the timer, then fails the attach; "TestplugHeadlessFaulting"
//           starts it, then raises a fault; an attach whose timer
//           cannot start fails (closing its window), except headless
//   fixed   200 x 120, EditorView only (no resize, scale or input)
//   zero    an initial size of 0 x 100
//   none    CreateEditor gives no editor
// With CORVEX_TESTPLUG_TRACE set, host-call records ("host ..."), the
// controller hook ("call ControllerParameterChanged 0 0.25") and editor
// calls ("editor Attach TestplugHeadless", "editor tick", "editor
// StartTimer -> ok") are appended to that file.
//
// Key presses (onKeyDown; character, key code, modifiers) script the full
// editor's context, each traced with its outcome ("-> ok" or the error):
//   't' code, mod   StartTimer of code ms + mod us
//   'c' index       cancel the index-th timer started by 't'
//   'r' w, h        RequestResize(w, h)
//   'd'             MarkDirty (one editor-state change)
//   'f'             the next tick raises a fault
//   'g' id, mod     the next tick makes a gesture: BeginEdit, PerformEdit
//                   (id, mod / 1000), EndEdit ("editor TickEdit -> ok")
//   'b'/'e' id      BeginEdit / EndEdit(id)
//   'p' id, mod     PerformEdit(id, mod / 1000)
#pragma once

#include <memory>

#include "framework/plugin/processor.h"

namespace testplug {

enum class EditorKind { kFull, kFixed, kZero, kNone };

std::unique_ptr<corvex::plugin::Processor> newEditorProcessor(EditorKind kind);

}  // namespace testplug
