// The rows of the benchmark table, in the README's order: what each row measures (and a short
// label for the chart), its target, and where its figure comes from in a run. A row whose figure
// is not in the run is reported as missing, never left out.
//
// Figures come from two places (see figures.mjs):
// - fromLog(id): a line "BENCH {json}" that a bench program printed, with that "id";
// - fromGoogleBenchmark(program, benchmark, pick): the median aggregate of a Google Benchmark
//   run in gbench/<program>.json, turned into a figure by `pick`.
//
// A target is { max, unit } or { min, unit } on the figure's value, or { max, of } on the figure's
// ratio to its same-run reference with that id (a memory ratio to Chromium, a latency in frames).
import { fromGoogleBenchmark, fromLog } from "./figures.mjs";

export const rows = [
  {
    what: "command bridge round trip, sync command from the page and back (median)",
    label: "command bridge round trip",
    target: { max: 1, unit: "ms", text: "≤ 1 ms" },
    figure: fromLog("bridge.round_trip"),
  },
  {
    what: "start of the process to the overlay shown (median of 10)",
    label: "start-up to the overlay shown",
    target: { max: 500, unit: "ms", text: "≤ 500 ms" },
    figure: fromLog("startup.shown"),
  },
  {
    what: "idle memory (PSS), shell + WebKit web and network processes, the UI bundle shown",
    label: "idle memory (PSS) over Chromium's",
    target: { max: 0.6, of: "chromium", text: "≤ 0.6 × `chromium --app`" },
    figure: fromLog("memory.idle"),
  },
  {
    what: "a final transcript on the UI's socket to its caption painted, in the shell (median of 200)",
    label: "caption paint in the shell, in frames",
    target: { max: 1, of: "frame", text: "≤ 1 frame" },
    figure: fromLog("caption.paint"),
  },
  {
    what: "audio service: a sample leaving the capture helper to its frame reaching the speech service (median)",
    label: "audio path to the speech service",
    target: { max: 50, unit: "ms", text: "≤ 50 ms" },
    figure: fromGoogleBenchmark("audio_service_bench", "AudioPathDelay", (run) => ({
      value: run.median_ms,
      unit: "ms",
      p95: run.p95_ms,
    })),
  },
  {
    what: "audio service CPU per second of two live channels",
    label: "audio service CPU",
    target: null,
    figure: fromGoogleBenchmark("audio_service_bench", "TwoLiveChannelsCpu", (run) => ({
      value: run.cpu_ms_per_s,
      unit: "ms/s",
      notes: [`${(run.cpu_ms_per_s / 10).toFixed(1)} % of one core`],
    })),
  },
  {
    what: "capture helper `AudioSink`, 48 kHz stereo float to 16 kHz mono, one core (median over 10 ms buffers)",
    label: "AudioSink conversion speed",
    target: { min: 500, unit: "× real time", text: "≥ 500× real time" },
    figure: fromGoogleBenchmark("capture_audio_bench", "convert_tone/f32_48k_stereo", (run, other) => {
      const s16 = other("convert_tone/s16_48k_stereo");
      return {
        value: run.x_realtime,
        unit: "× real time",
        notes: [
          `${(run.real_time / 1000).toFixed(2)} µs per buffer`,
          ...(s16 ? [`48 kHz stereo 16-bit: ${Math.round(s16.x_realtime).toLocaleString("en-US")}×`] : []),
        ],
      };
    }),
  },
  {
    what: "cue: cleaning and cutting a 20,000-character answer arriving in 2,000 chunks (per chunk, last 200)",
    label: "cue cleaning per chunk, end over start",
    target: { max: 2, of: "start", text: "linear: ≤ 2 × the first 200 chunks" },
    figure: fromLog("cue.clean_cut"),
  },
  {
    what: "cue: client's own time from the hotkey to the request on the wire (median, Chromium)",
    label: "cue hotkey to request on the wire",
    target: { max: 5, unit: "ms", text: "≤ 5 ms" },
    figure: fromLog("cue.wire"),
  },
  {
    what: "cue: a token arriving to it being painted (median, Chromium)",
    label: "cue token paint in Chromium, in frames",
    target: { max: 1, of: "frame", text: "≤ 1 frame" },
    figure: fromLog("cue.token_paint"),
  },
  {
    what: "cue: hotkey to first token painted, local answerer (median, Chromium)",
    label: "cue hotkey to first token painted",
    target: null,
    figure: fromLog("cue.first_token"),
  },
  {
    what: "documents: text of a normal 20-page PDF, the PDF library's text layer and our lines (median of 15)",
    label: "20-page PDF extraction",
    target: { max: 1000, unit: "ms", text: "≤ 1 s" },
    figure: fromLog("documents.pdf"),
  },
  {
    what: "documents: text of a normal 20-page DOCX, capped streaming unzip and one-pass scan (median of 15)",
    label: "20-page DOCX extraction",
    target: { max: 1000, unit: "ms", text: "≤ 1 s" },
    figure: fromLog("documents.docx"),
  },
];
