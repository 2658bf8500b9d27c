// Scriptable processors of the test bundle.
//
// The "scripted" class reads its behaviour from the environment when a
// processor is created (test bundle only; shipped modules read none):
//   CORVEX_TESTPLUG_TRACE   file to append one line per host-call record
//                           ("host IComponent.setActive 1 0 0 0") and per
//                           processor call ("call SetActive 1")
//   CORVEX_TESTPLUG_FAULT   operation that raises a fault (Initialize,
//                           SetActive, ProcessAudio, Terminate, GetBuses,
//                           GetLatencySamples, SetProcessing, CreateProcessor)
//   CORVEX_TESTPLUG_FAIL    operation that returns an error (Initialize,
//                           SetActive, Terminate, SetProcessing)
//   CORVEX_TESTPLUG_NOTIFY  operation that calls the latency-change notifier
//   CORVEX_TESTPLUG_LATENCY latency in samples (may be negative)
//   CORVEX_TESTPLUG_LAYOUT  stereo (default), mono, sidechain, events, none,
//                           long-name, surrogate-name
//   CORVEX_TESTPLUG_ECHO    non-empty: ProcessAudio queues each input event
//                           it sees as an output event
//   CORVEX_TESTPLUG_PARAMS  more parameter IDs after gain's 0, comma-separated
//                           ("1,5": parameters "P1" and "P5", default 0)
// ProcessAudio adds 1 to every output sample and, with a trace file, writes
// one line per call: "process samples=100 in=2 out=2 buses=2,/2, time=0
// cont=0 music=0 gain=0.5 events=[NoteOn{...} ...]" (channels per input and
// output bus; transport ProjectTimeSamples, ContinuousTimeSamples,
// ProjectTimeMusic; parameter 0). AutomationParameterChanged is traced as
// "call AutomationParameterChanged 0 1".
#pragma once

#include <memory>

#include "framework/plugin/processor.h"

namespace testplug {

// No buses, no parameters and no latency.
std::unique_ptr<corvex::plugin::Processor> newPlainProcessor();

// Behaviour from the environment (above); implements HostCallObserver,
// AutomationParameterProcessor, TerminatingProcessor, LatencyChangeProcessor
// and ProcessingStateProcessor.
std::unique_ptr<corvex::plugin::Processor> newScriptedProcessor();

// A MIDI controller mapper with one event input bus that maps controller 7
// on channel 0 to parameter 3, and gives wrong answers a test can catch
// (midi_mapper.cc).
std::unique_ptr<corvex::plugin::Processor> newMidiMappingProcessor();

// Stereo in and out, a note input, parameters 0 and 1, and a ProcessAudio
// that does nothing: the framework's own cost of a process call.
std::unique_ptr<corvex::plugin::Processor> newIdleProcessor();

// Three factory programs on parameter 9, traced (program_processor.cc).
std::unique_ptr<corvex::plugin::Processor> newProgramProcessor();

}  // namespace testplug
