// The live page's inputs: the built-in test pattern (drawn by the engine, the pixels of `fluxgrain
// render`), the camera, and a local picture or video file, read in the page and never sent
// anywhere. A source draws its next frame, scaled to the frame size, as RGBA bytes.

const scratch = document.createElement('canvas');
const scratchContext = scratch.getContext('2d', { willReadFrequently: true });

// The RGBA bytes of `element` (an image or a playing video) scaled to width x height.
function pixelsOf(element, width, height) {
  if (scratch.width !== width || scratch.height !== height) {
    scratch.width = width;
    scratch.height = height;
  }
  scratchContext.drawImage(element, 0, 0, width, height);
  return scratchContext.getImageData(0, 0, width, height).data;
}

export function patternSource() {
  return { kind: 'pattern', label: 'test pattern', naturalSize: null, stop() {} };
}

// The camera's stream in a playing <video>; rejects with a message that says what went wrong.
export async function cameraSource() {
  if (!navigator.mediaDevices?.getUserMedia)
    throw new Error('this browser offers no camera to this page (a camera needs https or localhost)');
  let stream;
  try {
    stream = await navigator.mediaDevices.getUserMedia({ video: true, audio: false });
  } catch (error) {
    const reasons = {
      NotAllowedError: 'the camera was refused',
      NotFoundError: 'no camera was found',
      NotReadableError: 'the camera is in use by another program',
      OverconstrainedError: 'the camera cannot give a picture',
    };
    throw new Error(`${reasons[error.name] ?? `the camera could not start (${error.message})`}; ` +
                    'the test pattern runs');
  }
  const video = document.createElement('video');
  video.muted = true;
  video.playsInline = true;
  video.srcObject = stream;
  await video.play();
  return {
    kind: 'camera', label: 'camera',
    naturalSize: { width: video.videoWidth, height: video.videoHeight },
    frame: (width, height) => pixelsOf(video, width, height),
    stop: () => stream.getTracks().forEach((track) => track.stop()),
  };
}

// A picture or video the user chose, decoded by the browser in this page.
export async function fileSource(file) {
  const notMedia = new Error(`"${file.name}" is not a picture or video this browser can read; ` +
                             'the input stays as it was');
  const kind = file.type.split('/')[0];
  if (kind !== 'image' && kind !== 'video') throw notMedia;
  const url = URL.createObjectURL(file);
  const element = document.createElement(kind === 'image' ? 'img' : 'video');
  try {
    await new Promise((resolve, reject) => {
      element.addEventListener(kind === 'image' ? 'load' : 'loadeddata', resolve, { once: true });
      element.addEventListener('error', reject, { once: true });
      if (kind === 'video') Object.assign(element, { muted: true, loop: true, playsInline: true });
      element.src = url;
    });
    if (kind === 'video') await element.play();
  } catch {
    URL.revokeObjectURL(url);
    throw notMedia;
  }
  const naturalSize = kind === 'image'
    ? { width: element.naturalWidth, height: element.naturalHeight }
    : { width: element.videoWidth, height: element.videoHeight };
  if (naturalSize.width < 1 || naturalSize.height < 1) {
    URL.revokeObjectURL(url);
    throw notMedia;
  }
  return {
    kind: 'file', label: file.name, naturalSize,
    frame: (width, height) => pixelsOf(element, width, height),
    stop: () => {
      if (kind === 'video') element.pause();
      URL.revokeObjectURL(url);
    },
  };
}
