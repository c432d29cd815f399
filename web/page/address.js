// The page's address: what it asks for (effect, size, frames, walk, parameter settings) and what
// the page writes back so that a look can be shared as a link. Every bad part gives one message
// naming what was expected; the parts that are good still count.
export const kMaxSide = 8192;

export function effectChoices(engine) {
  return engine.effects.map((e) => e.label).join(', ');
}

// "WxH" with both sides whole numbers from 1 to kMaxSide, or null.
export function parseSize(text) {
  const match = /^(\d{1,9})x(\d{1,9})$/.exec(text);
  if (!match) return null;
  const [w, h] = [Number(match[1]), Number(match[2])];
  return w >= 1 && h >= 1 && w <= kMaxSide && h <= kMaxSide ? { width: w, height: h } : null;
}

export function sizeProblem(text) {
  return `bad size "${text}": expected WIDTHxHEIGHT, each 1 to ${kMaxSide}`;
}

// The settings of `set=NAME=VALUE` parts for an effect: [{index, value}] and the problems.
export function parseSettings(engine, effect, texts) {
  const settings = [];
  const problems = [];
  for (const text of texts) {
    const eq = text.lastIndexOf('=');
    if (eq <= 0) {
      problems.push(`bad parameter setting "${text}": expected NAME=VALUE`);
      continue;
    }
    const key = text.slice(0, eq);
    const index = engine.findParam(effect, key);
    const value = engine.parseValue(text.slice(eq + 1));
    if (index < 0) {
      const names = effect.params.map((p) => `"${p.name}"`).join(', ');
      problems.push(`unknown parameter "${key}" for ${effect.label}: expected one of ${names}` +
                    ` or an index from 0 to ${effect.params.length - 1}`);
    } else if (Number.isNaN(value)) {
      problems.push(`bad value in "${text}": expected a number (parameters run from 0 to 1)`);
    } else {
      settings.push({ index, value });
    }
  }
  return { settings, problems };
}

// What the address asks for. Absent parts are undefined; `scripted` when it names a frame count.
export function readAddress(engine, search) {
  const q = new URLSearchParams(search);
  const problems = [];
  const request = { scripted: q.has('frames'), settings: [] };
  if (q.has('effect')) {
    const found = engine.findEffect(q.get('effect'));
    request.effect = engine.effects[found];
    if (!request.effect)
      problems.push(`${found === -2 ? 'ambiguous' : 'unknown'} effect "${q.get('effect')}": ` +
                    `expected one of ${effectChoices(engine)}`);
  }
  if (q.has('size')) {
    request.size = parseSize(q.get('size'));
    if (!request.size) problems.push(sizeProblem(q.get('size')));
  }
  if (q.has('frames')) {
    const text = q.get('frames');
    request.frames = /^\d{1,7}$/.test(text) && Number(text) >= 1 ? Number(text) : undefined;
    if (request.frames === undefined)
      problems.push(`bad frame count "${text}": expected a whole number from 1 to 9999999`);
  }
  if (q.has('walk')) {
    request.walk = q.get('walk');
    if (request.walk !== 'gpu' && request.walk !== 'cpu') {
      problems.push(`unknown walk "${request.walk}": expected gpu or cpu`);
      request.walk = undefined;
    }
  }
  if (request.effect) {
    const { settings, problems: bad } = parseSettings(engine, request.effect, q.getAll('set'));
    request.settings = settings;
    problems.push(...bad);
  } else if (q.has('set') && !q.has('effect')) {
    problems.push('parameter settings (set=) need an effect (effect=NAME)');
  }
  return { request, problems };
}

// The address of a look: the effect and every parameter that is not at its default.
export function addressOf(effect, values, extra = {}) {
  const q = new URLSearchParams();
  q.set('effect', effect.label.toLowerCase());
  for (const [key, value] of Object.entries(extra)) if (value !== undefined) q.set(key, value);
  effect.params.forEach((p, i) => {
    if (Math.fround(values[i]) !== Math.fround(p.fallback))
      q.append('set', `${p.name}=${Number(values[i].toPrecision(6))}`);
  });
  return '?' + q.toString();
}
