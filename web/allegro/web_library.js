// The page's side of the library's web platform: the program's wait, keys, canvas and audio output.
//
// What the page and the program agree on (zib.js is built with MODULARIZE, EXPORT_NAME
// create_zib, EXIT_RUNTIME):
// - The page calls create_zib(options), which returns a Promise of the module; main runs once the
//   runtime is ready, and its return reaches options.onExit. A second play creates a new module.
// - options.canvas: the HTMLCanvasElement the screen is drawn into; setting the graphics mode
//   sets canvas.width and .height to the screen's size (the desktop is 320x240), and the picture
//   is put on it once per animation frame. The page only scales it, with CSS.
// - options.zib_audio_context: an AudioContext the page made (best at 44100 Hz, the tune's rate)
//   and resumed in its start-click handler; the sound plays through it, from an AudioWorklet
//   whose module is loaded into it before main runs. It may still be suspended (browsers start a
//   context some time after the click, or only on a later gesture): the sound starts when it
//   runs, and the picture does not wait. Without one, or with a closed one, install_sound fails
//   and the program says "Egad! No sound worky!" itself.
// - options.print(text), options.printErr(text): the program's standard output and standard
//   error, a line at a time; nothing else goes to the browser's console.
// - options.onExit(status): the exit status, 0 after Esc held, 1 after a start-up failure.
// - options.preRun: [function (module) { module.FS.writeFile('zibdata.dat', bytes); ... }]: the
//   page writes the files it fetched into the working directory by their names; a file it could
//   not fetch is not written, and the program reports it with its own line and reason.
// - options.zib_muted, optional: the output starts silent (the mixer is pulled all the same);
//   module.zib_mute(muted) silences the output or sounds it again at once, the tune's place
//   going on either way.
// - options.zib_audio_tap(int16Array), optional (tests): every block the mixer makes, interleaved
//   stereo, as the mixer made it, in a copy of the tap's own.
// - options.zib_audio_lead, optional (measurements): the output's lead in blocks of 1024 frames,
//   in place of its own.
// - options.zib_audio_silence(frames, at), optional (tests): the audio output played that many
//   frames of silence for want of a block, after the first had come (a gap the listener hears),
//   at the wall clock's time at (as Date.now), which is earlier than the call when the page's
//   thread was held.
// - options.zib_on_frame(), optional: called after each picture is put on options.canvas, so a
//   page that shows a copy of that canvas (enlarged in device pixels) copies whole pictures.
// - module.zib_end(), set once the keyboard is installed: Esc held from then on, as a person
//   ends the piece (the page's End control); the program then exits as after Esc.
// - Keys: keydown and keyup on window, by DOM code, into the library's key[]; only Esc has its
//   default prevented (the piece's one key). Other keys, such as the page's F for full screen,
//   reach the program too and are ignored there. A listener of the page's own that runs first
//   may keep a key from the program (stopImmediatePropagation).
//
// Nothing here calls into the program. The program's one thread sleeps (ASYNCIFY) in
// web_page_wait, its frame wait, and every callback of the page (an animation frame, the audio
// output asking for sound, a key, the clock's turn) only notes what it brought and wakes that
// wait; the program then takes the keys, puts the picture, mixes the sound and runs its timers
// from its own stack, in the wait's return. A callback that ran the program's code while it lay
// unwound in the wait, and through the exception glue, had the whole program in its hands at a
// point that no C code expects, and WebKit's runs ended there in runtime errors now and then.
mergeInto(LibraryManager.library, {
  $web: {
    // The wait's wake-up while the program sleeps in web_page_wait, else null.
    wake: null,
    wake_timer: null,
    // What the page's callbacks brought since the program last took it.
    keys: [],
    frame_due: false,
    blocks_wanted: 0,
    scancodes: {},
    keys_down: null,
    listeners: null,
    frame_request: null,
    put_frame: null,
    sink: null,
    early_sink: null,
    // Blocks the worklet has played and handed back, to be mixed into again: a block dropped
    // there instead waits for the worklet scope's own collection, which in Chromium comes so
    // seldom that the renderer grew by most of a lead with every play of a page.
    free_blocks: [],
    audio_node: null,
    sound_session: null,
  },

  // Called by a callback of the page after it noted what it brought. The program runs on from
  // its wait inside that callback, as the runtime's own callbacks run it (its exit included).
  $web_wake__deps: ['$web', '$callUserCallback'],
  $web_wake: function () {
    if (web.wake)
      callUserCallback(web.wake);
  },

  // The program's wait (ASYNCIFY_IMPORTS names it): returns at once when a callback brought
  // something since the last return, else sleeps until one does or the clock's turn comes (4 ms,
  // the least browsers allow; about a second in a hidden tab, where the audio output's asking
  // wakes the wait instead).
  web_page_wait__deps: ['$web', '$web_wake'],
  web_page_wait: function () {
    return Asyncify.handleSleep((wake_up) => {
      if (web.keys.length || web.frame_due || web.blocks_wanted) {
        wake_up();
        return;
      }
      web.wake = () => {
        clearTimeout(web.wake_timer);
        web.wake = web.wake_timer = null;
        wake_up();
      };
      web.wake_timer = setTimeout(web_wake, 4);
    });
  },

  // The next key event the page noted, as scancode * 2 + pressed, or -1.
  web_next_key__deps: ['$web'],
  web_next_key: function () {
    return web.keys.length ? web.keys.shift() : -1;
  },

  web_keyboard_map__deps: ['$web'],
  web_keyboard_map: function (code, scancode) {
    web.scancodes[UTF8ToString(code)] = scancode;
  },

  web_keyboard_start__deps: ['$web', '$web_wake'],
  web_keyboard_start: function () {
    web.keys_down = new Set();
    web.keys = [];
    const send = (scancode, pressed) => {
      web.keys.push(scancode * 2 + pressed);
      web_wake();
    };
    const down = (event) => {
      const scancode = web.scancodes[event.code];
      if (!scancode)
        return;
      if (event.code === 'Escape')
        event.preventDefault();
      web.keys_down.add(scancode);
      send(scancode, 1);
    };
    const up = (event) => {
      const scancode = web.scancodes[event.code];
      if (!scancode)
        return;
      if (event.code === 'Escape')
        event.preventDefault();
      web.keys_down.delete(scancode);
      send(scancode, 0);
    };
    // A key let go while the page had no focus sends no keyup: none is left held, but for the
    // Esc that zib_end holds until the program has seen it.
    let ending = false;
    const escape = web.scancodes['Escape'];
    const blur = () => {
      for (const scancode of web.keys_down)
        send(scancode, 0);
      web.keys_down.clear();
      if (ending)
        send(escape, 1);
    };
    Module['zib_end'] = () => {
      ending = true;
      send(escape, 1);
    };
    web.listeners = { keydown: down, keyup: up, blur: blur };
    for (const name in web.listeners)
      window.addEventListener(name, web.listeners[name]);
  },

  web_keyboard_stop__deps: ['$web'],
  web_keyboard_stop: function () {
    for (const name in web.listeners || {})
      window.removeEventListener(name, web.listeners[name]);
    web.listeners = null;
    web.keys_down = null;
    web.keys = [];
    Module['zib_end'] = null;
  },

  // Each animation frame only notes that one came; the program's wait puts the picture.
  web_gfx_start__deps: ['$web', '$web_wake'],
  web_gfx_start: function (width, height) {
    const canvas = Module['canvas'];
    const context = canvas && canvas.getContext && canvas.getContext('2d');
    if (!context)
      return 0;
    canvas.width = width;
    canvas.height = height;
    const image = context.createImageData(width, height);
    web.put_frame = (pixels) => {
      image.data.set(HEAPU8.subarray(pixels, pixels + width * height * 4));
      context.putImageData(image, 0, 0);
      if (Module['zib_on_frame'])
        Module['zib_on_frame']();
    };
    const on_frame = () => {
      web.frame_due = true;
      web.frame_request = requestAnimationFrame(on_frame);
      web_wake();
    };
    web.frame_request = requestAnimationFrame(on_frame);
    return 1;
  },

  // True once for each animation frame that came: the program then puts its picture.
  web_gfx_frame_due__deps: ['$web'],
  web_gfx_frame_due: function () {
    const due = web.frame_due;
    web.frame_due = false;
    return due && web.put_frame !== null;
  },

  web_gfx_put__deps: ['$web'],
  web_gfx_put: function (pixels) {
    web.put_frame(pixels);
  },

  web_gfx_stop__deps: ['$web'],
  web_gfx_stop: function () {
    if (web.frame_request !== null)
      cancelAnimationFrame(web.frame_request);
    web.frame_request = null;
    web.put_frame = null;
    web.frame_due = false;
  },

  // The audio output pulls: an AudioWorklet keeps a queue of blocks and asks the page's thread
  // for those it will need (a message, which browsers deliver in hidden tabs too, where timers run
  // once a second); the program mixes them in its wait and they are posted back, so no memory is
  // shared and no cross-origin isolation is needed. The worklet's module is loaded before main
  // runs, since install_sound cannot wait. Outside a secure context browsers offer no
  // AudioWorklet; a ScriptProcessorNode, deprecated but everywhere, plays from a queue on the
  // page that is asked to refill the same way.
  //
  // The lead, the blocks kept queued or asked for, rides out a page's thread held up under load
  // (a few hundred milliseconds now and then) and an output that takes much at once: WebKitGTK's,
  // as its first node begins to pull, at times stops for one to two seconds and then pulls all it
  // missed within 200 ms, which the page refills at ten times real time when it has the processor.
  // On two loaded cores WebKitGTK's output ran a lead of 64 blocks (1.5 s) dry in 2 of 30 plays,
  // each once, 1.7 to 1.8 s after the first block, for up to 0.31 s; 96 (2.2 s), beside it, in
  // none. Both outputs start to play, and after running dry start again, only once the whole
  // lead is in; mixing it takes the page about 25 ms unloaded.
  $web_sound_lead: 96,

  // The worklet's output starts (and after running dry starts again) only once the page has shown
  // that it mixes at least twice as fast as the output plays: the last lead's blocks came within
  // half their own length. A lead mixed slower than that is no lead: in WebKitGTK on a loaded
  // machine the page, its thread starved, took up to 2.5 s to mix 1.5 s of sound as it started,
  // and the output ran dry soon after it started. Until then it asks for a further quarter of the
  // lead at a time, up to four leads in all; unloaded the first lead comes within tens of
  // milliseconds, and nothing waits.
  $web_output_most_leads: 4,

  // Runs in the worklet's own scope, from its source text: it never runs on the page.
  $web_worklet_main: function () {
    class zib_output extends AudioWorkletProcessor {
      constructor(options) {
        super();
        this.lead = options.processorOptions.lead;
        this.most = options.processorOptions.most_leads * this.lead;
        // Blocks wanted queued before the output starts, and when the latest came (Date.now, as
        // worklets have no other clock of the page's).
        this.target = this.lead;
        this.arrivals = [];
        this.gain = options.processorOptions.muted ? 0 : 1;
        this.queue = [];
        this.at = 0;
        this.asked = 0;
        this.primed = false;
        this.started = false;
        this.silent = 0;
        this.stopped = false;
        this.port.onmessage = (event) => {
          // The queue goes at once, and the port with it: the worklet's scope may keep a
          // processor that has stopped for a long time, and a page plays again and again in
          // one context.
          if (event.data === 'stop') {
            this.stopped = true;
            this.queue = [];
            this.arrivals = [];
            this.port.onmessage = null;
            this.port.close();
            return;
          }
          if (event.data.muted !== undefined) {
            this.gain = event.data.muted ? 0 : 1;
            return;
          }
          this.queue.push(event.data);
          this.asked--;
          if (!this.primed)
            this.prime(event.data.length / 2);
        };
      }
      prime(frames) {
        this.arrivals.push(Date.now());
        if (this.arrivals.length > this.lead)
          this.arrivals.shift();
        if (this.queue.length < this.target)
          return;
        const took = this.arrivals[this.arrivals.length - 1] - this.arrivals[0];
        const played = (this.arrivals.length - 1) * frames * 1000 / sampleRate;
        if (2 * took <= played || this.target >= this.most) {
          this.primed = this.started = true;
          this.target = this.lead;
          this.arrivals = [];
        } else {
          this.target = Math.min(this.most, this.target + this.lead / 4);
        }
      }
      // False once stopped, which lets the browser drop the node; a node that keeps returning
      // true is kept, with its queue, as long as the context lives.
      process(inputs, outputs) {
        if (this.stopped)
          return false;
        const left = outputs[0][0], right = outputs[0][1];
        const gain = this.gain / 32768;
        for (let i = 0; i < left.length; i++) {
          const block = this.primed && this.queue[0];
          if (!block) {
            left[i] = right[i] = 0;
            this.silent += this.started ? 1 : 0;
            this.primed = false;
            continue;
          }
          left[i] = block[this.at] * gain;
          right[i] = block[this.at + 1] * gain;
          this.at += 2;
          if (this.at >= block.length) {
            this.queue.shift();
            this.at = 0;
            this.port.postMessage({ free: block }, [block.buffer]);
          }
        }
        if (this.silent) {
          this.port.postMessage({ silent: this.silent, at: Date.now() });
          this.silent = 0;
        }
        const want = (this.primed ? this.lead : this.target) - this.queue.length - this.asked;
        if (want > 0) {
          this.asked += want;
          this.port.postMessage({ want });
        }
        return true;
      }
    }
    registerProcessor('zib-output', zib_output);
  },

  // Run before main: begins loading the worklet's module into the page's audio context, and
  // once it is in, connects the output, which runs on silence until the program starts its
  // sound. Main does not wait for it: some browsers load it only once the context runs, which
  // may be a second after the click, and the picture must not wait for the sound. A context
  // keeps its modules, so a second play reuses it. Until the program takes the output over
  // (web_sound_start) its port is not listened to, so its asking waits there; the runtime's exit
  // stops an output the program never took.
  $web_load_worklet__deps: ['$web', '$web_worklet_main', '$web_worklet_output', '$web_sound_stop_output'],
  $web_load_worklet__postset: 'addOnPreRun(web_load_worklet); addOnExit(web_sound_stop_output);',
  $web_load_worklet: function () {
    const audio = Module['zib_audio_context'];
    if (!audio || audio.state === 'closed' || !audio.audioWorklet)
      return;
    if (!audio.zib_output_loading) {
      const source = `(${web_worklet_main})();`;
      const url = URL.createObjectURL(new Blob([source], { type: 'text/javascript' }));
      audio.zib_output_loading = audio.audioWorklet.addModule(url).then(() => true, () => false);
    }
    const session = web.sound_session = {};
    audio.zib_output_loading.then((loaded) => {
      if (!loaded || web.sound_session !== session || audio.state === 'closed')
        return;
      try {
        web.early_sink = web_worklet_output(audio);
        web.audio_node = web.early_sink.node;
      } catch (error) {
        // No output after all: web_sound_start tries again.
        web.early_sink = null;
      }
    });
  },

  // The worklet's node, connected and running on silence; its port is listened to once the
  // program takes it (listen).
  $web_worklet_output__deps: ['$web', '$web_sound_lead', '$web_output_most_leads'],
  $web_worklet_output: function (audio) {
    const node = new AudioWorkletNode(audio, 'zib-output', {
      numberOfInputs: 0, outputChannelCount: [2],
      processorOptions: { lead: Module['zib_audio_lead'] || web_sound_lead, most_leads: web_output_most_leads,
                          muted: Boolean(Module['zib_muted']) } });
    node.connect(audio.destination);
    return { node, take: (block) => node.port.postMessage(block, [block.buffer]),
             mute: (muted) => node.port.postMessage({ muted }),
             listen: (ask) => {
               node.port.onmessage = (event) => {
                 if (event.data.free)
                   web.free_blocks.push(event.data.free);
                 else if (event.data.want)
                   ask(event.data.want);
                 else if (Module['zib_audio_silence'])
                   Module['zib_audio_silence'](event.data.silent, event.data.at);
               };
             } };
  },

  // The output is connected at once where it can be, else as soon as the worklet's module has
  // loaded; until then nothing asks for sound and the stream waits, so the tune starts from its
  // start. The driver has its rate at once either way.
  web_sound_start__deps: ['$web', '$web_wake', '$web_load_worklet', '$web_sound_lead',
                          '$web_worklet_output'],
  web_sound_start: function (frames) {
    const audio = Module['zib_audio_context'];
    if (!audio || audio.state === 'closed')
      return 0;
    const lead = Module['zib_audio_lead'] || web_sound_lead;
    const ask = (count) => {
      web.blocks_wanted += count;
      web_wake();
    };
    let muted = Boolean(Module['zib_muted']);
    const script_output = () => {
      const node = audio.createScriptProcessor(frames, 0, 2);
      const queue = [];
      let primed = false;
      node.onaudioprocess = (event) => {
        const left = event.outputBuffer.getChannelData(0);
        const right = event.outputBuffer.getChannelData(1);
        if (queue.length >= lead)
          primed = true;
        const block = primed && queue.shift();
        if (!block) {
          primed = false;
          left.fill(0);
          right.fill(0);
        } else {
          const gain = muted ? 0 : 1 / 32768;
          for (let i = 0; i < frames; i++) {
            left[i] = block[2 * i] * gain;
            right[i] = block[2 * i + 1] * gain;
          }
        }
        const want = lead - queue.length - web.blocks_wanted;
        if (want > 0)
          ask(want);
      };
      node.connect(audio.destination);
      return { node, take: (block) => queue.push(block), mute: () => {}, start: () => ask(lead) };
    };
    // An output made before main ran has the mute of then; the page may have changed it since.
    const take = (sink) => {
      web.audio_node = sink.node;
      web.sink = sink;
      sink.mute(muted);
      if (sink.listen)
        sink.listen(ask);
      if (sink.start)
        sink.start();
    };
    const connect = (make) => {
      try {
        take(make());
      } catch (error) {
        // No output after all: the piece plays on without sound.
      }
    };
    Module['zib_mute'] = (mute) => {
      muted = Boolean(mute);
      if (web.sink)
        web.sink.mute(muted);
    };
    const session = web.sound_session || (web.sound_session = {});
    if (audio.zib_output_loading) {
      audio.zib_output_loading.then((loaded) => {
        if (web.sound_session !== session || audio.state === 'closed')
          return;
        if (web.early_sink) {
          take(web.early_sink);
          web.early_sink = null;
        } else if (loaded) {
          connect(() => web_worklet_output(audio));
        } else if (audio.createScriptProcessor) {
          connect(script_output);
        }
      });
    } else if (!audio.audioWorklet && audio.createScriptProcessor) {
      connect(script_output);
    } else {
      return 0;
    }
    return audio.sampleRate;
  },

  // How many of the blocks the output asked for, up to most, the program mixes now; the rest
  // stay asked for, and the next wait returns at once for them.
  web_sound_wanted__deps: ['$web'],
  web_sound_wanted: function (most) {
    if (!web.sink)
      web.blocks_wanted = 0;
    const taken = Math.min(most, web.blocks_wanted);
    web.blocks_wanted -= taken;
    return taken;
  },

  // One block the program mixed, frames long, for the output.
  web_sound_give__deps: ['$web'],
  web_sound_give: function (at, frames) {
    const samples = HEAP16.subarray(at >> 1, (at >> 1) + frames * 2);
    const free = web.free_blocks.pop();
    const block = free && free.length === samples.length ? free : new Int16Array(samples.length);
    block.set(samples);
    const tap = Module['zib_audio_tap'];
    if (tap)
      tap(new Int16Array(block));
    web.sink.take(block);
  },

  web_sound_stop__deps: ['$web_sound_stop_output'],
  web_sound_stop: function () {
    web_sound_stop_output();
  },

  // The output stopped and let go, whether the program took it or not.
  $web_sound_stop_output__deps: ['$web'],
  $web_sound_stop_output: function () {
    web.sound_session = null;
    web.early_sink = null;
    web.free_blocks = [];
    if (web.audio_node) {
      web.audio_node.onaudioprocess = null;
      if (web.audio_node.port) {
        web.audio_node.port.onmessage = null;
        web.audio_node.port.postMessage('stop');
      }
      web.audio_node.disconnect();
    }
    web.audio_node = null;
    web.sink = null;
    web.blocks_wanted = 0;
    Module['zib_mute'] = null;
  },

  // Called at the timer's removal and at exit: no wake-up is left to run a wait that is gone.
  web_wait_stop__deps: ['$web'],
  web_wait_stop: function () {
    clearTimeout(web.wake_timer);
    web.wake = web.wake_timer = null;
  },
});
