// The page driven by its address alone (frames=N): N frames of the test pattern at once, then the
// SHA-256 of the last frame's RGBA bytes in #digest and the walk that ran in #walk. Nothing waits
// for the screen or a camera, so a headless browser's dump of the page holds the answer.
export async function sha256Hex(bytes) {
  const hash = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
  return Array.from(hash, (b) => b.toString(16).padStart(2, '0')).join('');
}

import { openWalk } from './walks.js';

export const kScriptedDefaultSize = { width: 320, height: 240 };

// Runs the request on the walk it asks for; a GPU walk that cannot run gives way to the
// WebAssembly walk, and note(text) says why.
export async function runScripted(engine, request, note) {
  const { width, height } = request.size ?? kScriptedDefaultSize;
  const run = (kind) => {
    const walk = openWalk(engine, kind, request.effect, width, height, note);
    try {
      for (const { index, value } of request.settings) walk.setParam(index, value);
      let last = null;
      for (let i = 0; i < request.frames; ++i) last = walk.runPattern(i);
      return { name: walk.name, last: last.slice() };
    } finally {
      walk.release();
    }
  };
  const kind = request.walk ?? 'gpu';
  let result;
  try {
    result = run(kind);
  } catch (error) {
    if (kind !== 'gpu') throw error;
    // The GPU walk stopped part way (a lost context): the run again on the WebAssembly walk.
    note(`the WebGL2 walk stopped (${error.message}): the WebAssembly walk runs`);
    result = run('cpu');
  }
  document.getElementById('walk').textContent = result.name;
  document.getElementById('digest').textContent = await sha256Hex(result.last);
}
