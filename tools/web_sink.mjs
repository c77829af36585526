// Prints how an engine's audio output pulls as it starts: a probe node beside the piece's own
// output records each render quantum's frame against the wall clock and hears the output, so the
// lines show how far the pulls ran ahead of real time, the longest stop between two pulls and
// what was pulled in the 200 ms after it, when the piece's first block came, when its first sound
// played, how many blocks the page had mixed by then, and the output's dry spells, all in ms
// after the context was made.
//   tests/pulse_run.sh tests/xvfb_run.sh node tools/web_sink.mjs RUNS [HOLD]
//   (after make test's build; ZIB_FIGURES_ENGINES=WebKit,Chromium,Firefox takes some, WebKit
//   alone by default; HOLD holds the page's main thread 300 ms in every 400 from 1 s after the
//   first block, as the WebKit test's busy case does; ZIB_WEB_DIR another page folder;
//   ZIB_SINK_LATE=1 joins the probe as the piece's output is made rather than with the context;
//   ZIB_SINK_LINES=N prints the first N lines of 100 ms each; ZIB_SINK_STALL_MS and _AT hold the
//   output's thread at the probe's pull AT; ZIB_SINK_FREEZE_MS and _AT stop WebKit's page
//   process once AT ms of sound are mixed)
import { readdirSync, readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { serve_folders } from '../tests/web/browser.mjs';
import { engines_to_play } from '../tests/web/engine.mjs';
import { open_webkit } from '../tests/web/webkit_driver.mjs';

const [runs = 1, hold = 0] = process.argv.slice(2).map(Number);
const root = resolve(new URL('..', import.meta.url).pathname);
process.env.MESA_SHADER_CACHE_DIR ??= `${root}/build/test-home/.cache/mesa_shader_cache`;
const folders = [`${root}/tests/web`, process.env.ZIB_WEB_DIR || `${root}/build/web`];

// Run on the page before the click: every context the page makes gets the probe, and the
// page's own clocks are sampled every 10 ms.
// ZIB_SINK_STALL_MS: the probe holds the output's thread that long at its fourth pull, as
// WebKit's output was seen to stop by itself.
const stall_ms = Number(process.env.ZIB_SINK_STALL_MS) || 0;
const PROBE = `window.zib_probe = { pulls: [], samples: [], made: null };
  const probe_source = \`registerProcessor('zib-probe', class extends AudioWorkletProcessor {
    constructor() { super(); this.batch = []; this.heard = false; this.calls = 0; }
    process(inputs) {
      if (++this.calls === ${Number(process.env.ZIB_SINK_STALL_AT) || 4} && ${stall_ms}) {
        const end = Date.now() + ${stall_ms};
        while (Date.now() < end) {}
      }
      const input = inputs[0][0];
      if (!this.heard && input && input.some((value) => value !== 0)) {
        this.heard = true;
        this.port.postMessage({ heard: Date.now() });
      }
      this.batch.push(currentFrame, Date.now());
      if (this.batch.length >= 32) { this.port.postMessage(this.batch); this.batch = []; }
      return true;
    }
  });\`;
  const Made = window.AudioContext;
  window.AudioContext = class extends Made {
    constructor(...options) {
      super(...options);
      const context = this;
      window.zib_probe.made = Date.now();
      const url = URL.createObjectURL(new Blob([probe_source], { type: 'text/javascript' }));
      const loaded = this.audioWorklet.addModule(url);
      const connect = () => loaded.then(() => {
        const node = new AudioWorkletNode(context, 'zib-probe', { numberOfInputs: 1, outputChannelCount: [1] });
        node.port.onmessage = (event) => {
          if (event.data.heard)
            window.zib_probe.heard = event.data.heard;
          else
            window.zib_probe.pulls.push(...event.data);
        };
        node.connect(context.destination);
        window.zib_probe.node = node;
        if (window.zib_probe.output)
          window.zib_probe.output.connect(node);
        window.zib_probe.probe_at = Date.now();
      });
      if (LATE)
        window.zib_probe.connect = connect;
      else
        connect();
      setInterval(() => window.zib_probe.samples.push([Date.now(), context.currentTime, context.state,
        window.zib_run ? window.zib_run.blocks.length : 0]), 10);
    }
  };
  // Late: the probe joins as the piece's own output is made, so that the context has no node
  // of the probe's before the piece's.
  const MadeNode = window.AudioWorkletNode;
  window.AudioWorkletNode = class extends MadeNode {
    constructor(context, name, ...rest) {
      super(context, name, ...rest);
      if (name === 'zib-output') {
        window.zib_probe.output_at = Date.now();
        // The probe hears the output, for when its first sound comes.
        window.zib_probe.output = this;
        if (window.zib_probe.node)
          this.connect(window.zib_probe.node);
        if (window.zib_probe.connect)
          window.zib_probe.connect();
      }
    }
  };`.replace('LATE', process.env.ZIB_SINK_LATE ? 'true' : 'false');

const HOLD = `const until = performance.now() + 6000;
  const hold = () => {
    const end = performance.now() + 300;
    while (performance.now() < end) {}
    if (performance.now() < until)
      setTimeout(hold, 100);
  };
  hold();`;

const READ = `const p = window.zib_probe, run = window.zib_run;
  return { made: p.made, heard: p.heard, probe_at: p.probe_at, output_at: p.output_at, pulls: p.pulls, samples: p.samples,
           first_block: run.first_block_at === undefined ? null : performance.timeOrigin + run.first_block_at,
           spells: run.dry_spells, silent: run.silent_frames };`;

// The pulls as lines of 100 ms each: frames pulled in it, and how far the output's pulls ran ahead
// of real time since the first pull, in ms.
function report(engine, seen) {
  const { made, pulls, samples } = seen;
  const at = (ms) => Math.round(ms - made);
  if (!pulls.length) {
    console.log(`${engine}: no pulls seen`);
    return;
  }
  const frame0 = pulls[0], wall0 = pulls[1];
  let most_ahead = 0, most_at = 0, settled = null;
  const lines = [];
  let window_start = wall0, window_frames = 0, last_frame = frame0;
  for (let i = 0; i < pulls.length; i += 2) {
    const frame = pulls[i], wall = pulls[i + 1];
    const ahead = (frame - frame0) / 44.1 - (wall - wall0);
    if (ahead > most_ahead) {
      most_ahead = ahead;
      most_at = wall;
    }
    window_frames += frame - last_frame;
    last_frame = frame;
    if (wall - window_start >= 100 || i + 2 >= pulls.length) {
      lines.push(`  ${at(window_start)}..${at(wall)} ms: ${window_frames} frames, ahead ${ahead.toFixed(0)} ms`);
      window_start = wall;
      window_frames = 0;
    }
  }
  // Settled: from here on the pulls keep within 50 ms of real time past the most they ran ahead.
  for (let i = pulls.length - 2; i >= 0; i -= 2) {
    const ahead = (pulls[i] - frame0) / 44.1 - (pulls[i + 1] - wall0);
    if (Math.abs(ahead - most_ahead) > 50)
      break;
    settled = pulls[i + 1];
  }
  // The longest wait between two pulls, and what the output pulled in the 200 ms after it.
  let stall = 0, stall_at = 0, caught_up = 0;
  for (let i = 2; i < pulls.length; i += 2)
    if (pulls[i + 1] - pulls[i - 1] > stall) {
      stall = pulls[i + 1] - pulls[i - 1];
      stall_at = pulls[i - 1];
      let j = i;
      while (j + 2 < pulls.length && pulls[j + 3] - pulls[i + 1] < 200)
        j += 2;
      caught_up = pulls[j] - pulls[i - 2];
    }
  // Blocks the page had mixed by 0.5, 1, 2 and 3 s after its first (real time asks 43 a second
  // beyond the lead of 64): whether the page's thread kept up as the piece started.
  const mixed_by = [500, 1000, 2000, 3000].map((after) => {
    const sample = seen.first_block === null ? null : samples.filter(([wall]) => wall <= seen.first_block + after).pop();
    return sample ? sample[3] : '-';
  });
  const running = samples.find(([, time, state]) => state === 'running' && time > 0);
  console.log(`${engine}: context made at 0, first currentTime > 0 at ${running ? at(running[0]) : '-'} ms, ` +
              `output made at ${at(seen.output_at)} ms, probe connected at ${at(seen.probe_at)} ms, first pull at ${at(wall0)} ms (frame ${frame0}), ` +
              `ran ahead at most ${most_ahead.toFixed(0)} ms (at ${at(most_at)} ms), ` +
              `settled by ${settled === null ? '-' : at(settled)} ms; longest stall ${stall} ms at ${at(stall_at)} ms, ` +
              `then ${caught_up} frames in 200 ms; first block at ` +
              `${seen.first_block === null ? '-' : at(seen.first_block)} ms, first sound at ${seen.heard ? at(seen.heard) : '-'} ms, blocks mixed by 0.5/1/2/3 s after it ${mixed_by.join('/')}; dry ${seen.silent} frames ` +
              `${JSON.stringify(seen.spells.slice(0, 8))}`);
  if (process.env.ZIB_SINK_LINES)
    console.log(lines.slice(0, Number(process.env.ZIB_SINK_LINES)).join('\n'));
}

const MIXED = 'return window.zib_run && window.zib_run.blocks.length * 1024 / 44100';
const settle = (ms) => new Promise((done) => setTimeout(done, ms));

// This process's descendants named name, from /proc.
function descendants(name) {
  const children = new Map();
  for (const entry of readdirSync('/proc').filter((entry) => /^\d+$/.test(entry))) {
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      const command = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
      children.set(Number(entry), { parent, command });
    } catch {
      // Gone meanwhile.
    }
  }
  const mine = new Set([process.pid]);
  for (let grown = true; grown;) {
    grown = false;
    for (const [pid, { parent }] of children)
      if (mine.has(parent) && !mine.has(pid)) {
        mine.add(pid);
        grown = true;
      }
  }
  return [...mine].filter((pid) => children.get(pid) && children.get(pid).command.startsWith(name));
}

// ZIB_SINK_FREEZE_MS: WebKit's page process, every thread of it, stopped that long once
// ZIB_SINK_FREEZE_AT ms of sound are mixed, as a loaded machine starves it.
async function freeze_webkit(web) {
  const freeze_ms = Number(process.env.ZIB_SINK_FREEZE_MS) || 0;
  if (!freeze_ms)
    return;
  await wait(() => web.run(MIXED), (Number(process.env.ZIB_SINK_FREEZE_AT) || 0) / 1000);
  const pids = descendants('WebKitWebProces');
  pids.forEach((pid) => process.kill(pid, 'SIGSTOP'));
  await settle(freeze_ms);
  pids.forEach((pid) => process.kill(pid, 'SIGCONT'));
}

async function play_webkit(url) {
  const web = await open_webkit();
  try {
    await web.go(url);
    await web.run(PROBE);
    await web.click('#screen');
    await freeze_webkit(web);
    await wait(() => web.run(MIXED), 1);
    if (hold)
      await web.run(HOLD);
    await settle(hold ? 7000 : 3000);
    return await web.run(READ);
  } finally {
    await web.close();
  }
}

async function wait(mixed, seconds) {
  for (const until = Date.now() + 60000; !((await mixed()) >= seconds);) {
    if (Date.now() > until)
      throw new Error('no sound within 60 s');
    await settle(50);
  }
}

async function play_puppeteer(browser, url) {
  const page = await browser.newPage();
  await page.evaluateOnNewDocument(new Function(PROBE));
  await page.goto(url);
  await page.click('#screen');
  await wait(() => page.evaluate(new Function(MIXED)), 1);
  if (hold)
    await page.evaluate(new Function(HOLD));
  await settle(hold ? 7000 : 3000);
  return page.evaluate(new Function(READ));
}

const server = await serve_folders(folders);
try {
  for (const [engine, play] of engines_to_play(folders, play_puppeteer, play_webkit, 'WebKit'))
    for (let i = 0; i < runs; i++)
      report(engine, await play(`${server.url}harness.html?gesture`));
} finally {
  await server.close();
}
