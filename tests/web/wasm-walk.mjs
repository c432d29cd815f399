// The WebAssembly walk under Node against the native reference pass: for every effect at a few
// sizes (odd ones and one row or column included) with settings changed, every frame the module
// writes must be the frame `fluxgrain render` writes with FLUXGRAIN_WALK=scalar (the reference
// pass, one pixel and one byte at a time), byte for byte.
//   node tests/web/wasm-walk.mjs build-web/web/fluxgrain-node.cjs build/tools/fluxgrain
import { spawnSync } from 'node:child_process';
import { createRequire } from 'node:module';
import path from 'node:path';

const [modulePath, tool] = process.argv.slice(2);
if (!modulePath || !tool) {
  console.error('usage: node wasm-walk.mjs FLUXGRAIN_NODE_MODULE FLUXGRAIN_TOOL');
  process.exit(2);
}
const loadFluxgrain = createRequire(import.meta.url)(path.resolve(modulePath));
const m = await loadFluxgrain();

// [effect, width, height, frames, settings as `--set` takes them]
const cases = [
  ['pellum', 64, 48, 4, []],
  ['caldor', 37, 23, 3, ['Blend=0.7']],
  ['fennix', 64, 48, 3, ['Dist Mul=1', 'Step Val=0.1']],
  ['orvial', 1, 17, 3, []],
  ['zentrik', 33, 1, 3, ['Scale XY2=0.9']],
  ['gralden', 64, 48, 4, ['Ang Mul=0.9', 'Blend=1.25']],
  ['lumbra', 37, 23, 3, ['Ang Mul=0']],
  ['solvane', 64, 48, 3, ['Scale XY4=0.01', 'Blend=-1']],
];

const text = (value) => {
  const bytes = new TextEncoder().encode(value + '\0');
  const pointer = m._malloc(bytes.length);
  m.HEAPU8.set(bytes, pointer);
  return pointer;
};

let failures = 0;
for (const [name, width, height, frames, settings] of cases) {
  const effect = m._fgFindEffect(text(name));
  const session = m._fgMake(effect, width, height, 0);
  if (session === 0) throw new Error(`${name}: ${m.UTF8ToString(m._fgProblem())}`);
  for (const setting of settings) {
    const eq = setting.lastIndexOf('=');
    const index = m._fgFindParam(effect, text(setting.slice(0, eq)));
    if (index < 0 || m._fgSetParam(session, index, m._fgParseValue(text(setting.slice(eq + 1)))) !== 0)
      throw new Error(`${name}: cannot set ${setting}`);
  }
  const native = spawnSync(tool, ['render', name, '--size', `${width}x${height}`, '--frames', String(frames),
                                  '--depth', '32', '-q', ...settings.flatMap((s) => ['--set', s]), '-o', '-'],
                           { env: { ...process.env, FLUXGRAIN_WALK: 'scalar' }, maxBuffer: 1 << 28 });
  const frameBytes = width * height * 4;
  if (native.status !== 0 || native.stdout.length !== frameBytes * frames)
    throw new Error(`${name}: fluxgrain render failed: ${native.stderr}`);
  let differs = '';
  for (let i = 0; i < frames && !differs; ++i) {
    m._fgDrawPattern(session, i);
    if (m._fgRun(session) !== 0) throw new Error(`${name}: ${m.UTF8ToString(m._fgProblem())}`);
    const output = m.HEAPU8.subarray(m._fgOutput(session), m._fgOutput(session) + frameBytes);
    const want = native.stdout.subarray(i * frameBytes, (i + 1) * frameBytes);
    const at = output.findIndex((byte, k) => byte !== want[k]);
    if (at >= 0)
      differs = `frame ${i}, byte ${at} (pixel ${Math.floor(at / 4)}): ${output[at]}, reference ${want[at]}`;
  }
  m._fgRelease(session);
  const what = `${name} ${width}x${height}, ${frames} frames${settings.length ? `, ${settings.join(', ')}` : ''}`;
  if (differs) {
    console.error(`FAIL ${what}: ${differs}`);
    failures += 1;
  } else {
    console.log(`ok   ${what}`);
  }
}
// A tab whose memory filled after its session was made: the pattern's first frame, which makes
// the pattern's still part, says so and the module goes on; with the room back, it draws.
{
  const session = m._fgMake(0, 2048, 2048, 0);
  const blocks = [];
  for (const size of [64 << 20, 1 << 20])
    for (let block; (block = m._malloc(size)) !== 0;) blocks.push(block);
  const full = m._fgDrawPattern(session, 0);
  const problem = m.UTF8ToString(m._fgProblem());
  blocks.forEach((block) => m._free(block));
  const drawn = m._fgDrawPattern(session, 0);
  m._fgRelease(session);
  if (full !== -1 || !problem.includes('not enough memory') || drawn !== 0) {
    console.error(`FAIL a full tab: the pattern answered ${full} ("${problem}"), then ${drawn}`);
    failures += 1;
  } else {
    console.log(`ok   a full tab: "${problem}", then the pattern once the room is back`);
  }
}
if (failures > 0) {
  console.error(`${failures} of ${cases.length} runs of the WebAssembly walk differ from the reference pass`);
  process.exit(1);
}
console.log(`the WebAssembly walk writes the reference pass's frames: ${cases.length} runs`);
