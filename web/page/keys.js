// The keys of `fluxgrain play` on the page: 1-8 choose the effect, 0 sets the defaults, Tab and
// Shift+Tab step through the effects, Up/Down select a parameter, Left/Right change it by 0.01
// (0.001 with Shift) onto that grid, Space pauses, R restarts, S takes a snapshot, F goes full
// screen, H shows or hides the overlay. Pure rules over a small state, so that the page and its
// tests go through the same ones.
export const kCoarseStep = 0.01;
export const kFineStep = 0.001;

// The next point of the step's grid in the direction `sign` (0.12 -> 0.13 even after fine
// steps); the tolerance keeps a float just below a grid point from counting as below it.
export function stepped(value, step, sign) {
  const tolerance = 1e-4;
  const units = value / step;
  const n = sign > 0 ? Math.floor(units + tolerance) + 1 : Math.ceil(units - tolerance) - 1;
  const steps = Math.round(1 / step);
  return Math.fround(Math.min(Math.max(n, 0), steps) / steps);
}

// The action a keyboard event asks for, with the state changed where the key changes it:
// state = {effect, effectCount, selected, values, defaults}. null for keys the page leaves alone.
export function applyKey(state, key, shift) {
  const params = state.values.length;
  if (/^[0-9]$/.test(key)) {
    const digit = Number(key);
    if (digit === 0) {
      state.values = [...state.defaults];
      return 'parameters';
    }
    if (digit > state.effectCount) return null;
    state.effect = digit - 1;
    return 'effect';
  }
  switch (key) {
    case 'Tab':
      state.effect = (state.effect + (shift ? state.effectCount - 1 : 1)) % state.effectCount;
      return 'effect';
    case 'ArrowUp':
      state.selected = (state.selected + params - 1) % params;
      return 'select';
    case 'ArrowDown':
      state.selected = (state.selected + 1) % params;
      return 'select';
    case 'ArrowLeft':
    case 'ArrowRight':
      state.values[state.selected] = stepped(state.values[state.selected],
                                             shift ? kFineStep : kCoarseStep,
                                             key === 'ArrowRight' ? 1 : -1);
      return 'parameters';
    case ' ': return 'pause';
    case 'r': case 'R': return 'restart';
    case 's': case 'S': return 'snapshot';
    case 'f': case 'F': return 'fullscreen';
    case 'h': case 'H': return 'overlay';
    default: return null;
  }
}
