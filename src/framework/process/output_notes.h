// The processor's output events that reach a host as notes, whatever its
// plug-in format: note-ons and note-offs inside the chunk, with a 7-bit note
// and velocity and a 4-bit channel. Everything else in the output queue is
// dropped.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/process/context.h"
#include "midi/event.h"

namespace corvex::process {

// Calls send(event) for each of the chunk's output notes in queue order,
// until it returns false (a full host buffer), then empties the queue.
// `scratch` is the face's own storage, reserved at setup. [audio thread]
template <class Send>
void SendOutputNotes(Context& ctx, std::vector<midi::Event>& scratch, Send&& send) {
  scratch.clear();
  ctx.AppendOutputEvents(scratch);
  const int64_t length = ctx.NumSamples();
  for (const midi::Event& event : scratch) {
    const bool note = event.Type == midi::EventType::kNoteOn || event.Type == midi::EventType::kNoteOff;
    if (!note || event.Offset < 0 || event.Offset >= length) continue;
    if (event.Note() > 127 || event.Velocity() > 127 || event.Channel > 15) continue;
    if (!send(event)) break;
  }
  scratch.clear();
  ctx.ClearOutputEvents();
}

}  // namespace corvex::process
