// The live page: an effect chosen from the eight, a slider per parameter, the input (test
// pattern, camera or a local file), the frame size, snapshot, recording, full screen and the
// overlay, run frame after frame. The effect and its parameters stay in the page's address so
// that a look can be shared as a link. A problem shows a message and the page keeps running.
import { addressOf, parseSize, sizeProblem } from './address.js';
import { offerDownload, startRecording, toggleFullscreen } from './capture.js';
import { applyKey } from './keys.js';
import { cameraSource, fileSource, patternSource } from './sources.js';
import { openWalk } from './walks.js';

const kPatternSize = { width: 640, height: 480 };
const $ = (id) => document.getElementById(id);

export function startLive(engine, request, showMessage) {
  const view = $('view');
  // Every frame is put whole from the module's bytes: a canvas kept in the page's memory takes
  // them without a trip through the browser's GPU process (and a snapshot reads them back).
  const context = view.getContext('2d', { willReadFrequently: true });
  const firstEffect = request.effect ?? engine.effects[0];
  const state = {
    effect: firstEffect.index,
    effectCount: engine.effects.length,
    selected: 0,
    defaults: firstEffect.params.map((p) => p.fallback),
    values: firstEffect.params.map((p) => p.fallback),
  };
  for (const { index, value } of request.settings) state.values[index] = value;
  let source = patternSource();
  let size = request.size ?? null;  // null: the source's own size
  let walk = null;
  let frameIndex = 0;
  let paused = false;
  let recording = null;
  const timing = { ms: 0, shown: 0, since: performance.now(), fps: 0 };
  const said = new Set();
  const noteOnce = (text) => {
    if (!said.has(text)) showMessage(text);
    said.add(text);
  };

  const effect = () => engine.effects[state.effect];
  const frameSize = () => size ?? source.naturalSize ?? kPatternSize;

  function keepAddress() {
    const chosen = size ? `${size.width}x${size.height}` : undefined;
    history.replaceState(null, '', addressOf(effect(), state.values, { size: chosen, walk: request.walk }));
  }

  // A new walk for the effect and the frame size, with the present parameter values.
  function openEffectWalk() {
    const { width, height } = frameSize();
    const old = walk;
    try {
      walk = openWalk(engine, request.walk ?? 'gpu', effect(), width, height, noteOnce);
    } catch (error) {
      showMessage(error.message);
      return false;
    }
    old?.release();
    state.values.forEach((value, i) => walk.setParam(i, value));
    view.width = width;
    view.height = height;
    frameIndex = 0;
    $('walk').textContent = walk.name;
    showParameters();
    return true;
  }

  function showParameters() {
    const box = $('params');
    box.querySelectorAll('label').forEach((label) => label.remove());
    effect().params.forEach((param, i) => {
      const label = document.createElement('label');
      label.className = i === state.selected ? 'selected' : '';
      const slider = Object.assign(document.createElement('input'),
                                   { type: 'range', min: 0, max: 1, step: 0.001, value: state.values[i] });
      const shown = document.createElement('output');
      shown.textContent = walk.display(i);
      const fallback = document.createElement('small');
      fallback.textContent = `default ${Number(param.fallback.toPrecision(6))}`;
      slider.addEventListener('input', () => {
        state.selected = i;
        setValue(i, Math.fround(Number(slider.value)));
      });
      label.append(param.name, slider, shown, fallback);
      box.append(label);
    });
  }

  function setValue(index, value) {
    state.values[index] = value;
    walk.setParam(index, value);
    const label = $('params').querySelectorAll('label')[index];
    label.querySelector('input').value = value;
    label.querySelector('output').textContent = walk.display(index);
    $('params').querySelectorAll('label').forEach((l, i) => { l.className = i === state.selected ? 'selected' : ''; });
    keepAddress();
  }

  function chooseEffect(index) {
    state.effect = index;
    state.defaults = effect().params.map((p) => p.fallback);
    state.values = [...state.defaults];
    if (state.selected >= state.values.length) state.selected = 0;
    $('effect').value = String(index);
    showChosen();
    if (openEffectWalk()) keepAddress();
  }

  // The gallery: each effect's picture from the README, a button that chooses it.
  function showGallery() {
    for (const e of engine.effects) {
      const button = document.createElement('button');
      button.title = `${e.index + 1}: ${e.label}`;
      button.append(Object.assign(document.createElement('img'),
                                  { src: `gallery/${e.label.toLowerCase()}.png`, alt: e.label }), e.label);
      button.addEventListener('click', () => chooseEffect(e.index));
      $('gallery').append(button);
    }
    showChosen();
  }

  function showChosen() {
    [...$('gallery').children].forEach((b, i) => b.classList.toggle('chosen', i === state.effect));
  }

  function setDefaults() {
    state.values = [...state.defaults];
    state.values.forEach((value, i) => setValue(i, value));
  }

  function restart() {
    try {
      walk.restart();
    } catch (error) {
      showMessage(`the WebGL2 walk stopped (${error.message}): the WebAssembly walk takes over`);
      request.walk = 'cpu';
      openEffectWalk();
    }
    frameIndex = 0;
  }

  function snapshot() {
    view.toBlob((blob) => offerDownload(blob, `fluxgrain-${effect().label.toLowerCase()}.png`, 'snapshot'),
                'image/png');
  }

  function toggleRecording() {
    if (recording) {
      recording.stop();
      recording = null;
      $('record').textContent = 'Record (WebM)';
      return;
    }
    try {
      recording = startRecording(view, `fluxgrain-${effect().label.toLowerCase()}.webm`);
      $('record').textContent = 'Stop recording';
    } catch (error) {
      showMessage(error.message);
    }
  }

  async function useSource(kind, file) {
    try {
      const next = kind === 'camera' ? await cameraSource() : kind === 'file' ? await fileSource(file)
                                                                             : patternSource();
      source.stop();
      source = next;
      if (!size) openEffectWalk();
    } catch (error) {
      showMessage(error.message);
    }
    document.querySelector(`input[name=source][value=${source.kind}]`).checked = true;
  }

  // A new frame size; one the effect cannot be made at leaves the present one running.
  function chooseSize(text) {
    const previous = size;
    if (text === 'source') {
      size = null;
    } else {
      const parsed = parseSize(text);
      if (!parsed) return showMessage(sizeProblem(text));
      size = parsed;
    }
    if (openEffectWalk()) keepAddress();
    else size = previous;
  }

  // The controls.
  engine.effects.forEach((e) => $('effect').append(new Option(`${e.index + 1} ${e.label}`, String(e.index))));
  $('effect').value = String(state.effect);
  showGallery();
  $('effect').addEventListener('change', () => chooseEffect(Number($('effect').value)));
  $('restart').addEventListener('click', restart);
  $('defaults').addEventListener('click', setDefaults);
  $('pause').addEventListener('click', () => { paused = !paused; });
  $('snapshot').addEventListener('click', snapshot);
  $('record').addEventListener('click', toggleRecording);
  $('fullscreen').addEventListener('click', () => toggleFullscreen($('stage')));
  $('overlayToggle').addEventListener('click', () => $('overlay').toggleAttribute('hidden'));
  document.querySelectorAll('input[name=source]').forEach((radio) => radio.addEventListener('change', () => {
    if (radio.value === 'file') $('file').click();
    else useSource(radio.value);
  }));
  $('file').addEventListener('change', () => {
    const file = $('file').files[0];
    if (file) useSource('file', file);
    else document.querySelector(`input[name=source][value=${source.kind}]`).checked = true;
  });
  const sizeMenu = $('size');
  if (size) {
    const text = `${size.width}x${size.height}`;
    if (![...sizeMenu.options].some((o) => o.value === text)) sizeMenu.add(new Option(text));
    sizeMenu.value = text;
  } else {
    sizeMenu.value = 'source';
  }
  sizeMenu.addEventListener('change', () => {
    $('customSize').hidden = sizeMenu.value !== 'custom';
    if (sizeMenu.value !== 'custom') chooseSize(sizeMenu.value);
  });
  $('customSize').addEventListener('change', () => chooseSize($('customSize').value.trim()));

  document.addEventListener('keydown', (event) => {
    if (event.target instanceof HTMLInputElement && event.target.type !== 'range') return;
    if (event.target instanceof HTMLSelectElement || event.ctrlKey || event.metaKey || event.altKey) return;
    const action = applyKey(state, event.key, event.shiftKey);
    if (!action) return;
    event.preventDefault();
    if (action === 'effect') chooseEffect(state.effect);
    else if (action === 'parameters') state.values.forEach((value, i) => setValue(i, value));
    else if (action === 'select') setValue(state.selected, state.values[state.selected]);
    else if (action === 'pause') paused = !paused;
    else if (action === 'restart') restart();
    else if (action === 'snapshot') snapshot();
    else if (action === 'fullscreen') toggleFullscreen($('stage'));
    else if (action === 'overlay') $('overlay').toggleAttribute('hidden');
  });

  function showOverlay() {
    const param = effect().params[state.selected];
    $('overlay').textContent =
      `${effect().label} · ${walk.name === 'gpu' ? 'WebGL2' : 'WebAssembly'} walk · ` +
      `${view.width}x${view.height}\n${timing.ms.toFixed(2)} ms per frame · ${timing.fps.toFixed(1)} fps` +
      `${paused ? ' · paused' : ''}\n${param.name}: ${walk.display(state.selected)}`;
  }

  function frame(now) {
    requestAnimationFrame(frame);
    if (!walk) return;
    if (!paused) {
      try {
        const output = source.kind === 'pattern' ? walk.runPattern(frameIndex)
                                                 : walk.runFrame(source.frame(view.width, view.height));
        timing.ms = timing.ms === 0 ? walk.ms : 0.9 * timing.ms + 0.1 * walk.ms;
        context.putImageData(new ImageData(output, view.width, view.height), 0, 0);
        frameIndex += 1;
        timing.shown += 1;
      } catch (error) {
        if (walk.name === 'gpu') {
          // A lost WebGL2 context: the WebAssembly walk takes over with the same parameters.
          showMessage(`the WebGL2 walk stopped (${error.message}): the WebAssembly walk takes over`);
          request.walk = 'cpu';
          openEffectWalk();
        } else {
          showMessage(`${error.message}; paused`);
          paused = true;
        }
      }
    }
    if (now - timing.since >= 1000) {
      timing.fps = (timing.shown * 1000) / (now - timing.since);
      timing.shown = 0;
      timing.since = now;
    }
    showOverlay();
  }

  if (!openEffectWalk() && size) {
    size = null;  // a size the browser cannot hold: the source's instead
    sizeMenu.value = 'source';
    openEffectWalk();
  }
  keepAddress();
  requestAnimationFrame(frame);
}
