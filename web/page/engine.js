// The effects as the page sees them: the WebAssembly module's C door (web/webApi.cpp) wrapped in
// plain functions, with each frame's bytes read and written in the module's memory.
import loadFluxgrain from './fluxgrain.js';

export async function loadEngine() {
  const m = await loadFluxgrain();
  const text = (pointer) => m.UTF8ToString(pointer);
  const withText = (value, call) => {
    const bytes = new TextEncoder().encode(value + '\0');
    const pointer = m._malloc(bytes.length);
    m.HEAPU8.set(bytes, pointer);
    try {
      return call(pointer);
    } finally {
      m._free(pointer);
    }
  };

  const effects = [];
  for (let e = 0; e < m._fgEffectCount(); ++e) {
    const params = [];
    for (let i = 0; i < m._fgParamCount(e); ++i)
      params.push({ name: text(m._fgParamName(e, i)), fallback: m._fgParamDefault(e, i) });
    effects.push({ index: e, label: text(m._fgEffectLabel(e)), params });
  }

  // A session: one instance of an effect at one frame size, with its input and output frames,
  // on the GPU walk (WebGL2) or the CPU walk (WebAssembly).
  function makeSession(effect, width, height, gpu) {
    const s = m._fgMake(effect.index, width, height, gpu ? 1 : 0);
    if (s === 0) throw new Error(text(m._fgProblem()));
    // A frame's bytes where they lie in the module's memory, no copy (a view made anew at each
    // call, as a growing memory leaves the old views empty).
    const frame = (pointer) => new Uint8ClampedArray(m.HEAPU8.buffer, pointer, width * height * 4);
    return {
      effect, width, height,
      input: () => frame(m._fgInput(s)),
      output: () => frame(m._fgOutput(s)),
      drawPattern: (index) => {
        if (m._fgDrawPattern(s, index) !== 0) throw new Error(text(m._fgProblem()));
      },
      run: () => {
        if (m._fgRun(s) !== 0) throw new Error(text(m._fgProblem()));
      },
      setParam: (index, value) => m._fgSetParam(s, index, value),
      getParam: (index) => m._fgGetParam(s, index),
      display: (index) => text(m._fgParamDisplay(s, index)),
      restart: () => {
        if (m._fgRestart(s) !== 0) throw new Error(text(m._fgProblem()));
      },
      release: () => m._fgRelease(s),
    };
  }

  return {
    effects,
    // The index of the effect a text names (label, plug-in name or a unique part of it); -1 for
    // none, -2 for a part of several names.
    findEffect: (name) => withText(name, (p) => m._fgFindEffect(p)),
    // The index of the parameter a text names (name in any case, or index), or -1.
    findParam: (effect, key) => withText(key, (p) => m._fgFindParam(effect.index, p)),
    // A value as `fluxgrain render --set` reads it, or NaN.
    parseValue: (value) => withText(value, (p) => m._fgParseValue(p)),
    makeSession,
  };
}
