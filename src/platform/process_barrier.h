// A memory barrier run on every thread of the process at once, on behalf of
// one caller: the rare side of an asymmetric fence.
//
// A reader on a hot path (an audio thread entering a read section) pairs a
// plain store with later loads and needs them ordered against a writer that
// scans what readers stored. A full fence on every read costs each call a
// drained store buffer: tens of cycles alone, and more whenever earlier
// stores still wait on the cache hierarchy that other cores share. With a
// process barrier the reader keeps only a compiler fence, and the writer,
// before it scans, makes every thread pass a full barrier: each reader's
// store is then visible to the scan, or the reader's later loads come after
// the writer's earlier stores.
//
//   EnableProcessBarrier()  [any thread] once, before readers rely on it;
//                           false where the system has none (readers then
//                           keep their own full fences)
//   ProcessBarrier()        [any thread] after EnableProcessBarrier gave
//                           true; costs microseconds (a signal to each core
//                           running a thread of the process)
#pragma once

namespace corvex::platform {

bool EnableProcessBarrier() noexcept;
void ProcessBarrier() noexcept;

}  // namespace corvex::platform
