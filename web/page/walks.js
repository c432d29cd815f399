// The two walks behind one face: the GPU walk (WebGL2) where it runs, the WebAssembly walk
// otherwise. A walk runs frames of one effect at one size and gives each output's RGBA bytes.

// The WebAssembly walk: the engine's CPU pass over an instance in the module's memory.
export function cpuWalk(engine, effect, width, height) {
  const s = engine.makeSession(effect, width, height);
  return {
    name: 'cpu', effect, width, height,
    setParam: s.setParam, getParam: s.getParam, display: s.display,
    restart: s.restart, release: s.release,
    runPattern(index) {
      s.drawPattern(index);
      s.run();
      return s.output();
    },
    runFrame(rgba) {
      s.input().set(rgba);
      s.run();
      return s.output();
    },
  };
}

// The walk of `kind` ('gpu' or 'cpu'); when the GPU walk cannot start, the CPU walk, and
// note(text) says why.
export function openWalk(engine, kind, effect, width, height, note) {
  if (kind === 'gpu') note('this page has no WebGL2 walk yet: the WebAssembly walk runs');
  return cpuWalk(engine, effect, width, height);
}
