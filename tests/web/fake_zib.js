// A stand-in for the program built to WebAssembly, keeping its side of the page's contract: it draws into the canvas, reports start-up failures in the program's words, and ends after Esc held.
'use strict';

var create_zib = (function () {
  const DATAFILE_MAGIC = 'slh.ALL.';
  const TUNE_MAGIC = 'Extended Module: ';

  function starts_with(bytes, text) {
    if (!bytes || bytes.length < text.length)
      return false;
    for (let i = 0; i < text.length; i++)
      if (bytes[i] !== text.charCodeAt(i))
        return false;
    return true;
  }

  function file_problem(files, name, magic) {
    if (!(name in files))
      return name + ' in /: missing';
    if (!starts_with(files[name], magic))
      return name + ' in /: damaged';
    return null;
  }

  // The same order as the program's start-up: data, sound, tune.
  function start_up_failure(files, audio) {
    const data = file_problem(files, 'zibdata.dat', DATAFILE_MAGIC);
    if (data)
      return ['Egad! No zibdata loadage!', 'zib: ' + data];
    if (!audio || audio.state !== 'running')
      return ['Egad! No sound worky!', 'zib: no digital sound driver could start'];
    const tune = file_problem(files, 'zib.xm', TUNE_MAGIC);
    if (tune)
      return ['Egad! No zibtune loadage!', 'zib: ' + tune];
    return null;
  }

  // Stripes that move every frame, and a tone through the audio context.
  function play(options, finish) {
    const canvas = options.canvas;
    canvas.width = 320;
    canvas.height = 240;
    const context = canvas.getContext('2d');
    const audio = options.zib_audio_context;
    const tone = audio.createOscillator();
    tone.connect(audio.destination);
    tone.start();
    let escape_held = false;
    const on_key = (event) => {
      if (event.key === 'Escape')
        escape_held = event.type === 'keydown';
    };
    window.addEventListener('keydown', on_key);
    window.addEventListener('keyup', on_key);
    let frame = 0;
    const draw = () => {
      if (escape_held) {
        window.removeEventListener('keydown', on_key);
        window.removeEventListener('keyup', on_key);
        tone.stop();
        finish(0);
        return;
      }
      for (let x = 0; x < 320; x += 16) {
        context.fillStyle = ((x / 16 + frame) % 2) ? '#f0c' : '#0cf';
        context.fillRect(x, 0, 16, 240);
      }
      frame++;
      requestAnimationFrame(draw);
    };
    requestAnimationFrame(draw);
  }

  return function (options) {
    const files = {};
    const module = { FS: { writeFile: (name, bytes) => { files[name] = bytes; } } };
    for (const step of options.preRun || [])
      step(module);
    const finish = (status) => options.onExit && options.onExit(status);
    setTimeout(() => {
      const failure = start_up_failure(files, options.zib_audio_context);
      if (!failure) {
        play(options, finish);
        return;
      }
      options.print(failure[0]);
      options.printErr(failure[1]);
      finish(1);
    }, 0);
    return Promise.resolve(module);
  };
})();
