// The page's side of the library's web platform: timer, keys, canvas and audio output.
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
// - options.zib_audio_tap(int16Array), optional (tests): every block the mixer makes, interleaved
//   stereo, as the mixer made it, in a copy of the tap's own.
// - options.zib_audio_silence(frames), optional (tests): the audio output played that many frames
//   of silence for want of a block, after the first had come (a gap the listener hears).
// - options.zib_on_frame(), optional: called after each picture is put on options.canvas, so a
//   page that shows a copy of that canvas (enlarged in device pixels) copies whole pictures.
// - module.zib_end(), set once the keyboard is installed: Esc held from then on, as a person
//   ends the piece (the page's End control); the program then exits as after Esc.
// - Keys: keydown and keyup on window, by DOM code, into the library's key[]; only Esc has its
//   default prevented (the piece's one key). Other keys, such as the page's F for full screen,
//   reach the program too and are ignored there.
mergeInto(LibraryManager.library, {
  $web: {
    interval: null,
    scancodes: {},
    keys_down: null,
    listeners: null,
    frame_request: null,
    audio_node: null,
    sound_session: null,
  },

  // The library's timer polls the page's clock at least this often while the tab is in front;
  // browsers allow no less than 4 ms.
  web_timer_start__deps: ['$web'],
  web_timer_start: function (poll) {
    web.interval = setInterval({{{ makeDynCall('v', 'poll') }}}, 4);
  },

  web_timer_stop__deps: ['$web'],
  web_timer_stop: function () {
    clearInterval(web.interval);
    web.interval = null;
  },

  web_keyboard_map__deps: ['$web'],
  web_keyboard_map: function (code, scancode) {
    web.scancodes[UTF8ToString(code)] = scancode;
  },

  web_keyboard_start__deps: ['$web'],
  web_keyboard_start: function (key_event) {
    web.keys_down = new Set();
    const send = {{{ makeDynCall('vii', 'key_event') }}};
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
    Module['zib_end'] = null;
  },

  web_gfx_start__deps: ['$web'],
  web_gfx_start: function (width, height, frame) {
    const canvas = Module['canvas'];
    const context = canvas && canvas.getContext && canvas.getContext('2d');
    if (!context)
      return 0;
    canvas.width = width;
    canvas.height = height;
    const image = context.createImageData(width, height);
    const convert = {{{ makeDynCall('i', 'frame') }}};
    const present = () => {
      const pixels = convert();
      image.data.set(HEAPU8.subarray(pixels, pixels + width * height * 4));
      context.putImageData(image, 0, 0);
      if (Module['zib_on_frame'])
        Module['zib_on_frame']();
      web.frame_request = requestAnimationFrame(present);
    };
    web.frame_request = requestAnimationFrame(present);
    return 1;
  },

  web_gfx_stop__deps: ['$web'],
  web_gfx_stop: function () {
    if (web.frame_request !== null)
      cancelAnimationFrame(web.frame_request);
    web.frame_request = null;
  },

  // The audio output pulls: an AudioWorklet asks the page's thread for each block it will need
  // (a message, which browsers deliver in hidden tabs too, where timers run once a second), the
  // mixer makes it there and it is posted back, so no memory is shared and no cross-origin
  // isolation is needed. The worklet's module is loaded before main runs, since install_sound
  // cannot wait. Outside a secure context browsers offer no AudioWorklet; a ScriptProcessorNode,
  // deprecated but everywhere, pulls the same way there.
  // Runs in the worklet's own scope, from its source text: it never runs on the page.
  $web_worklet_main: function () {
    class zib_output extends AudioWorkletProcessor {
      constructor(options) {
        super();
        this.ahead = options.processorOptions.ahead;
        this.queue = [];
        this.at = 0;
        this.asked = 0;
        // Sound starts, and after running dry starts again, only once a few blocks are in: the
        // page's thread may answer one block and then be busy (a browser's first runs of the
        // program are slow), and playing that one at once would only stutter.
        this.primed = false;
        this.started = false;
        this.silent = 0;
        this.stopped = false;
        this.port.onmessage = (event) => {
          if (event.data === 'stop') {
            this.stopped = true;
            return;
          }
          this.queue.push(event.data);
          this.asked--;
          if (this.queue.length >= Math.min(4, this.ahead))
            this.primed = this.started = true;
        };
      }
      // False once stopped, which lets the browser drop the node; a node that keeps returning
      // true is kept, with its queue, as long as the context lives.
      process(inputs, outputs) {
        if (this.stopped)
          return false;
        const left = outputs[0][0], right = outputs[0][1];
        for (let i = 0; i < left.length; i++) {
          const block = this.primed && this.queue[0];
          if (!block) {
            left[i] = right[i] = 0;
            this.silent += this.started ? 1 : 0;
            this.primed = false;
            continue;
          }
          left[i] = block[this.at] / 32768;
          right[i] = block[this.at + 1] / 32768;
          this.at += 2;
          if (this.at >= block.length) {
            this.queue.shift();
            this.at = 0;
          }
        }
        if (this.silent) {
          this.port.postMessage({ silent: this.silent });
          this.silent = 0;
        }
        for (; this.queue.length + this.asked < this.ahead; this.asked++)
          this.port.postMessage({ want: 1 });
        return true;
      }
    }
    registerProcessor('zib-output', zib_output);
  },

  // Run before main: begins loading the worklet's module into the page's audio context. Main does
  // not wait for it: some browsers load it only once the context runs, which may be a second
  // after the click, and the picture must not wait for the sound. A context keeps its modules,
  // so a second play reuses it.
  $web_load_worklet__deps: ['$web_worklet_main'],
  $web_load_worklet__postset: 'addOnPreRun(web_load_worklet);',
  $web_load_worklet: function () {
    const audio = Module['zib_audio_context'];
    if (!audio || audio.state === 'closed' || !audio.audioWorklet || audio.zib_output_loading)
      return;
    const source = `(${web_worklet_main})();`;
    const url = URL.createObjectURL(new Blob([source], { type: 'text/javascript' }));
    audio.zib_output_loading = audio.audioWorklet.addModule(url).then(() => true, () => false);
  },

  // The output is connected at once where it can be, else as soon as the worklet's module has
  // loaded; until then the mixer is not pulled and the stream waits, so the tune starts from its
  // start. The driver has its rate at once either way.
  web_sound_start__deps: ['$web', '$web_load_worklet'],
  web_sound_start: function (frames, mix) {
    const audio = Module['zib_audio_context'];
    if (!audio || audio.state === 'closed')
      return 0;
    const pull = {{{ makeDynCall('i', 'mix') }}};
    const tap = Module['zib_audio_tap'];
    const next_block = () => {
      const at = pull() >> 1;
      const block = HEAP16.slice(at, at + frames * 2);
      if (tap)
        tap(new Int16Array(block));
      return block;
    };
    const worklet_output = () => {
      // Eleven blocks asked ahead (255 ms at 44100 Hz) ride out the page's main thread busy
      // for a quarter of a second (a long task, a page under a full machine's load): with four
      // (93 ms) the output ran dry there a few times a minute. No more than the driver's
      // MIXES_AHEAD, as an empty queue asks for that many back to back.
      const node = new AudioWorkletNode(audio, 'zib-output', {
        numberOfInputs: 0, outputChannelCount: [2], processorOptions: { ahead: 11 } });
      node.port.onmessage = (event) => {
        if (event.data.want) {
          const block = next_block();
          node.port.postMessage(block, [block.buffer]);
        } else if (Module['zib_audio_silence']) {
          Module['zib_audio_silence'](event.data.silent);
        }
      };
      return node;
    };
    const script_output = () => {
      const node = audio.createScriptProcessor(frames, 0, 2);
      node.onaudioprocess = (event) => {
        const block = next_block();
        const left = event.outputBuffer.getChannelData(0);
        const right = event.outputBuffer.getChannelData(1);
        for (let i = 0; i < frames; i++) {
          left[i] = block[2 * i] / 32768;
          right[i] = block[2 * i + 1] / 32768;
        }
      };
      return node;
    };
    const connect = (make) => {
      try {
        const node = make();
        node.connect(audio.destination);
        web.audio_node = node;
      } catch (error) {
        // No output after all: the piece plays on without sound.
      }
    };
    const session = web.sound_session = {};
    if (audio.zib_output_loading) {
      audio.zib_output_loading.then((loaded) => {
        if (web.sound_session !== session || audio.state === 'closed')
          return;
        if (loaded)
          connect(worklet_output);
        else if (audio.createScriptProcessor)
          connect(script_output);
      });
    } else if (!audio.audioWorklet && audio.createScriptProcessor) {
      connect(script_output);
    } else {
      return 0;
    }
    return audio.sampleRate;
  },

  web_sound_stop__deps: ['$web'],
  web_sound_stop: function () {
    web.sound_session = null;
    if (web.audio_node) {
      web.audio_node.onaudioprocess = null;
      if (web.audio_node.port) {
        web.audio_node.port.onmessage = null;
        web.audio_node.port.postMessage('stop');
      }
      web.audio_node.disconnect();
    }
    web.audio_node = null;
  },
});
