// The two walks behind one face: the GPU walk (WebGL2) where it runs, the WebAssembly walk
// otherwise. A walk runs frames of one effect at one size and gives each output's RGBA bytes, a
// view of the module's memory that the next frame overwrites.

// A walk over a session of the engine: 'cpu', the engine's pass in WebAssembly, or 'gpu', the
// engine's GPU walk in the page's WebGL2 context.
// `ms` is the last frame's time in the effect (on the GPU walk with the upload of the input and
// the read-back of the output), without the drawing of its input.
function sessionWalk(engine, name, effect, width, height) {
  const s = engine.makeSession(effect, width, height, name === 'gpu');
  const walk = {
    name, effect, width, height, ms: 0,
    setParam: s.setParam, getParam: s.getParam, display: s.display,
    restart: s.restart, release: s.release,
    runPattern(index) {
      s.drawPattern(index);
      return run();
    },
    runFrame(rgba) {
      s.input().set(rgba);
      return run();
    },
  };
  function run() {
    const started = performance.now();
    s.run();
    walk.ms = performance.now() - started;
    return s.output();
  }
  return walk;
}

// The walk of `kind` ('gpu' or 'cpu'); when the GPU walk cannot start, the CPU walk, and
// note(text) says why.
export function openWalk(engine, kind, effect, width, height, note) {
  if (kind === 'gpu') {
    try {
      return sessionWalk(engine, 'gpu', effect, width, height);
    } catch (error) {
      note(`the WebGL2 walk cannot run (${error.message}): the WebAssembly walk runs`);
    }
  }
  return sessionWalk(engine, 'cpu', effect, width, height);
}
