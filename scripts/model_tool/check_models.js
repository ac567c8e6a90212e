// Runs each made model against its source on the model's fixed input and
// prints the largest difference; a model above the limit is refused (its
// name goes to the refused list the set-up reads).
//
//   node check_models.js <made_models.json> <node_modules folder>
//
// The TF.js sources run on TF.js's CPU backend, the ONNX sources on ONNX
// Runtime; the glue around them (decoding, blending, resizing, padding) is
// written here a second time, independently of the graphs. The detector's
// tiles come from the tool's tiling graph, fed to the untouched source.
'use strict';
const fs = require('fs');
const path = require('path');

const LIMIT = 1e-3;
const [, , madeFile, modules] = process.argv;
const ort = require(path.join(modules, 'onnxruntime-node'));
const tf = require(path.join(modules, '@tensorflow/tfjs'));

function readInput(spec) {
  const b = fs.readFileSync(spec.file);
  return { data: new Float32Array(b.buffer.slice(b.byteOffset, b.byteOffset + b.length)), shape: spec.shape };
}

async function session(file) {
  return ort.InferenceSession.create(file, { logSeverityLevel: 3 });
}

async function runOnnx(file, feeds) {
  const s = await session(file);
  const named = {};
  s.inputNames.forEach((n, i) => { named[n] = new ort.Tensor(feeds[i].type || 'float32', feeds[i].data, feeds[i].shape); });
  const out = await s.run(named);
  return s.outputNames.map((n) => out[n]);
}

async function loadTfjs(json) {
  const spec = JSON.parse(fs.readFileSync(json));
  const blobs = spec.weightsManifest.flatMap((g) => g.paths.map((p) => fs.readFileSync(path.join(path.dirname(json), p))));
  const all = Buffer.concat(blobs);
  return tf.loadGraphModel({
    load: async () => ({
      modelTopology: spec.modelTopology,
      weightSpecs: spec.weightsManifest.flatMap((g) => g.weights),
      weightData: all.buffer.slice(all.byteOffset, all.byteOffset + all.length),
    }),
  });
}

function maxDiff(a, b) {
  if (a.length !== b.length) return Infinity;
  let d = 0;
  for (let i = 0; i < a.length; i++) {
    const e = Math.abs(a[i] - b[i]);
    if (!(e <= d)) d = Number.isNaN(e) ? Infinity : e;
  }
  return d;
}

const sigmoid = (v) => 1 / (1 + Math.exp(-v));

async function checkDetection(m) {
  const input = readInput(m.input);
  const [made, [tiles]] = await Promise.all([runOnnx(m.file, [input]), runOnnx(m.tiles, [input])]);
  const source = await session(m.source);
  const per = 256 * 256 * 3;
  const anchors = [];
  for (const [cells, n] of [[16, 2], [8, 6]])
    for (let y = 0; y < cells; y++) for (let x = 0; x < cells; x++) for (let k = 0; k < n; k++) anchors.push([((x + 0.5) / cells) * 256, ((y + 0.5) / cells) * 256]);
  // Every candidate: its score and box corners and five points in 640 pixels.
  const candidates = [];
  for (let t = 0; t < m.tile_list.length; t++) {
    const [x0, y0, side, cx, cy, largest, mirror] = m.tile_list[t];
    const one = new ort.Tensor('float32', tiles.data.slice(t * per, (t + 1) * per), [1, 256, 256, 3]);
    const out = await source.run({ [source.inputNames[0]]: one });
    const o = source.outputNames.map((n) => out[n].data);
    const k = side / 256;
    for (let a = 0; a < 896; a++) {
      const first = a < 512;
      const logit = first ? o[0][a] : o[1][a - 512];
      const r = first ? o[2].subarray(a * 16, a * 16 + 16) : o[3].subarray((a - 512) * 16, (a - 512) * 16 + 16);
      const local = (i) => anchors[a][0] + r[2 * i];
      const at = (i) => [x0 + (mirror ? 256 - local(i) : local(i)) * k, y0 + (anchors[a][1] + r[2 * i + 1]) * k];
      const [mx, my] = at(0);
      const w = r[2] * k;
      const h = r[3] * k;
      const inside = mx >= cx[0] && mx < cx[1] && my >= cy[0] && my < cy[1];
      const fits = Math.max(w, h) < (largest || 1e9);
      const clipped = Math.min(100, Math.max(-100, logit));
      const score = inside && fits ? sigmoid(clipped - m.score_shift) : 0;
      const [e0, e1] = mirror ? [at(3), at(2)] : [at(2), at(3)];
      const [nose, mouth] = [at(4), at(5)];
      const reach = [(e1[0] - e0[0]) * m.mouth, (e1[1] - e0[1]) * m.mouth];
      const values = [mx - w / 2, my - h / 2, mx + w / 2, my + h / 2, ...e0, ...e1, ...nose,
        mouth[0] - reach[0], mouth[1] - reach[1], mouth[0] + reach[0], mouth[1] + reach[1]];
      candidates.push({ score, values });
    }
  }
  // The strongest, each the score-weighted mean of those overlapping it.
  const kept = candidates.map((c, i) => [c, i]).sort((p, q) => q[0].score - p[0].score || p[1] - q[1])
    .slice(0, m.kept).map((p) => p[0]);
  const iou = (a, b) => {
    const iw = Math.max(0, Math.min(a[2], b[2]) - Math.max(a[0], b[0]));
    const ih = Math.max(0, Math.min(a[3], b[3]) - Math.max(a[1], b[1]));
    const inter = iw * ih;
    const union = (a[2] - a[0]) * (a[3] - a[1]) + (b[2] - b[0]) * (b[3] - b[1]) - inter;
    return inter / Math.max(union, 1e-6);
  };
  const rows = 12800;
  const score = new Float32Array(rows);
  const box = new Float32Array(rows * 4);
  const kps = new Float32Array(rows * 10);
  kept.forEach((c, i) => {
    const sum = new Array(14).fill(0);
    let total = 0;
    for (const o of kept) {
      if (!(iou(c.values, o.values) > m.blend_iou) || !(o.score > m.blend_floor)) continue;
      total += o.score;
      o.values.forEach((v, j) => { sum[j] += o.score * v; });
    }
    const v = total > 0 ? sum.map((x) => x / Math.max(total, 1e-6)) : c.values;
    score[i] = c.score;
    const cell = i >> 1;
    const ax = (cell * 8) % 640;
    const ay = (Math.floor(cell / 80) * 8) % 640;
    box.set([(ax - v[0]) / 8, (ay - v[1]) / 8, (v[2] - ax) / 8, (v[3] - ay) / 8], i * 4);
    for (let p = 0; p < 5; p++) { kps[i * 10 + 2 * p] = (v[4 + 2 * p] - ax) / 8; kps[i * 10 + 2 * p + 1] = (v[5 + 2 * p] - ay) / 8; }
  });
  // Distances of rows nobody scores do not reach the engine; compare the rest.
  const used = (values, width) => values.filter((_, i) => score[Math.floor(i / width)] > 0.01);
  let d = maxDiff(made[0].data, score);
  d = Math.max(d, maxDiff(used(made[3].data, 4), used(box, 4)), maxDiff(used(made[6].data, 10), used(kps, 10)));
  for (const i of [1, 2, 4, 5, 7, 8]) d = Math.max(d, maxDiff(made[i].data, new Float32Array(made[i].data.length)));
  const faces = score.filter((v) => v > 0.5).length;
  return { diff: d, note: `${faces} candidates above 0.5` };
}

async function checkRecognition(m) {
  const input = readInput(m.input);
  const [made] = await runOnnx(m.file, [input]);
  const model = await loadTfjs(m.source);
  const ref = tf.tidy(() => {
    const x = tf.tensor(input.data, input.shape).transpose([0, 2, 3, 1]).mul(127.5).add(127.5);
    const unit = (t) => t.div(t.square().sum(1, true).maximum(1e-12).sqrt());
    const a = unit(model.execute(x, m.output));
    const b = unit(model.execute(tf.reverse(x, 2), m.output));
    return unit(a.add(b)).pad([[0, 0], [0, 512 - 256]]).dataSync();
  });
  return { diff: maxDiff(made.data, ref) };
}

async function checkMesh(m) {
  const input = readInput(m.input);
  const [made] = await runOnnx(m.file, [input]);
  const model = await loadTfjs(m.source);
  const pts = tf.tidy(() => {
    const x = tf.image.resizeBilinear(tf.tensor(input.data, input.shape), [192, 192], false, true);
    return model.execute(x, 'Identity_2:0').mul(256 / 192).dataSync();
  });
  const all = new Float32Array(1434);
  all.set(pts);
  let at = 468;
  for (const contour of m.contours) {
    const c = [0, 1, 2].map((j) => contour.reduce((s, i) => s + pts[3 * i + j], 0) / contour.length);
    for (let k = 0; k < 5; k++, at++) all.set(c, 3 * at);
  }
  return { diff: maxDiff(made.data, all) };
}

// The mesh on the crop as RGB 0..1, each point the blend of mesh points the
// tool lists, in -1..1 of the 192 crop.
async function checkLandmarks106(m) {
  const input = readInput(m.input);
  const [made] = await runOnnx(m.file, [input]);
  const model = await loadTfjs(m.source);
  const lo = Math.floor((192 - m.shrunk) / 2);
  const pts = tf.tidy(() => {
    const bgr = tf.tensor(input.data, input.shape).transpose([0, 2, 3, 1]);
    const small = tf.image.resizeBilinear(tf.reverse(bgr, 3).div(255), [m.shrunk, m.shrunk], false, true);
    const hi = 192 - m.shrunk - lo;
    // The edge pixels repeated outwards, rows then columns.
    const s = m.shrunk;
    const rows = tf.concat([small.slice([0, 0, 0, 0], [1, 1, s, 3]).tile([1, lo, 1, 1]), small,
      small.slice([0, s - 1, 0, 0], [1, 1, s, 3]).tile([1, hi, 1, 1])], 1);
    const framed = tf.concat([rows.slice([0, 0, 0, 0], [1, 192, 1, 3]).tile([1, 1, lo, 1]), rows,
      rows.slice([0, 0, s - 1, 0], [1, 192, 1, 3]).tile([1, 1, hi, 1])], 2);
    return model.execute(framed, 'Identity_2:0').dataSync();
  });
  const want = new Float32Array(212);
  m.blend.forEach((row, i) => {
    for (const [k, w] of row) for (let j = 0; j < 2; j++) want[2 * i + j] += w * pts[3 * k + j];
  });
  return { diff: maxDiff(made.data, want.map((v) => ((v - lo) / m.shrunk) * 2 - 1)) };
}

// The iris network on the crop back in 0..1; the grey of three short rows
// about its iris centre (or beside it, the darkest three) against the brighter skin below the eye
// and, capped near the cheek's, beside it, or the eye's own middle where brighter,
// and, unless darker than any lid, the white beside those rows,
// only where the rows lie inside the eye's outline,
// unless no block of the crop is dark,
// sampled as the made model's sampler does (bilinear, pixel centres, edges
// repeated), as logits (closed, open).
async function checkEye(m) {
  const input = readInput(m.input);
  const [made] = await runOnnx(m.file, [input]);
  const model = await loadTfjs(m.source);
  const n = 64;
  const [p, small] = tf.tidy(() => {
    const x = tf.tensor(input.data, input.shape).mul(tf.tensor(m.std, [1, 3, 1, 1])).add(tf.tensor(m.mean, [1, 3, 1, 1]));
    const s = tf.image.resizeBilinear(x.transpose([0, 2, 3, 1]), [n, n], false, true);
    return [model.execute(s, m.output).dataSync(), s.mean(3).dataSync()];
  });
  const px = (x, y) => small[Math.min(n - 1, Math.max(0, y)) * n + Math.min(n - 1, Math.max(0, x))];
  const read = (x, y) => {
    const fx = Math.min(n - 1, Math.max(0, x - 0.5)), fy = Math.min(n - 1, Math.max(0, y - 0.5));
    const x0 = Math.floor(fx), y0 = Math.floor(fy), ax = fx - x0, ay = fy - y0;
    return (1 - ay) * ((1 - ax) * px(x0, y0) + ax * px(x0 + 1, y0)) + ay * ((1 - ax) * px(x0, y0 + 1) + ax * px(x0 + 1, y0 + 1));
  };
  let cx = 0, cy = 0;
  for (let k = 71; k < 76; k++) {
    cx += p[3 * k] / 5;
    cy += p[3 * k + 1] / 5;
  }
  const brightestMean = (points) => {
    const grey = points.map(([x, y]) => read(x + n / 2, y + n / 2)).sort((a, b) => b - a);
    return grey.slice(0, m.skin_top).reduce((a, b) => a + b, 0) / m.skin_top;
  };
  const cheek = brightestMean(m.skin);
  const skin = Math.max(Math.min(brightestMean(m.skin.concat(m.beside)), cheek * m.beside_cap), brightestMean(m.middle), 1e-3);
  const rowMean = (dx, dy) => m.row_x.reduce((a, x) => a + read(cx + dx + x, cy + dy), 0) / m.row_x.length;
  const side = (dx, dy, sign) => Math.max(...m.flank.map((x) => read(cx + dx + sign * x, cy + dy)));
  const outline = m.outline.map((k) => p[3 * k]);
  const within = (dx) => cx + dx >= Math.min(...outline) + m.outline_in && cx + dx <= Math.max(...outline) - m.outline_in;
  const darks = m.shift_x.map((dx) =>
    within(dx) ? Math.min(...m.rows_y.map((dy) => 1 - rowMean(dx, dy) / skin)) : m.outside);
  const flanks = m.shift_x.map((dx) =>
    Math.min(...m.rows_y.map((dy) => (Math.max(side(dx, dy, -1), side(dx, dy, 1)) - rowMean(dx, dy)) / skin)));
  const darkness = Math.max(...darks);
  const flank = flanks[darks.indexOf(darkness)];
  let darkest = Infinity;
  for (let by = 0; by < n; by += m.block)
    for (let bx = 0; bx < n; bx += m.block) {
      let sum = 0;
      for (let y = by; y < by + m.block; y++) for (let x = bx; x < bx + m.block; x++) sum += px(x, y);
      darkest = Math.min(darkest, sum / (m.block * m.block));
    }
  const structure = 1 - darkest / skin;
  const iris = Math.max(darkness - m.sure_from, Math.min(darkness - m.dark_from, flank - m.flank_from));
  const z = (m.gain / 2) * Math.max(iris, m.plain_from - structure);
  return { diff: maxDiff(made.data, [-z, z]), note: `darkness ${darkness.toFixed(3)}, flank ${flank.toFixed(3)}, structure ${structure.toFixed(3)}` };
}

// Face flag x sharpness x pose, each computed here from the mesh's outputs
// and the chip's pixels.
async function checkQuality(m) {
  const input = readInput(m.input);
  const [made] = await runOnnx(m.file, [input]);
  const model = await loadTfjs(m.source);
  const n = 112;
  const grey = new Float32Array(n * n);
  for (let i = 0; i < n * n; i++) grey[i] = (input.data[i] + input.data[n * n + i] + input.data[2 * n * n + i]) / 3;
  const at = (img, x, y) => img[Math.min(n - 1, Math.max(0, y)) * n + Math.min(n - 1, Math.max(0, x))];
  const r = Math.floor(3 * m.sigma);
  const g = [];
  for (let t = -r; t <= r; t++) g.push(Math.exp((-t * t) / (2 * m.sigma * m.sigma)));
  const gs = g.reduce((a, b) => a + b, 0);
  const pass = (img, dx, dy) => {
    const out = new Float32Array(n * n);
    for (let y = 0; y < n; y++) for (let x = 0; x < n; x++) {
      let v = 0;
      for (let t = -r; t <= r; t++) v += (g[t + r] / gs) * at(img, x + t * dx, y + t * dy);
      out[y * n + x] = v;
    }
    return out;
  };
  const lap = (img) => {
    let s = 0;
    for (let y = m.rows[0]; y < m.rows[1]; y++) for (let x = m.cols[0]; x < m.cols[1]; x++)
      s += Math.abs(at(img, x - 1, y) + at(img, x + 1, y) + at(img, x, y - 1) + at(img, x, y + 1) - 4 * at(img, x, y));
    return s / ((m.rows[1] - m.rows[0]) * (m.cols[1] - m.cols[0]));
  };
  const ratio = lap(grey) / (lap(pass(pass(grey, 1, 0), 0, 1)) + 1e-4);
  const sharp = sigmoid(m.sharp_gain * (ratio - m.sharp_from));
  const [flag, p] = tf.tidy(() => {
    const x = tf.tensor(input.data, input.shape).mul(128 / 255).add(0.5).transpose([0, 2, 3, 1]);
    const outs = model.execute(tf.image.resizeBilinear(x, [192, 192], false, true), ['Identity_1:0', 'Identity_2:0']);
    return outs.map((o) => o.dataSync());
  });
  const yaw = Math.abs(p[3] - (p[3 * 33] + p[3 * 263]) / 2) / Math.max(Math.abs(p[3 * 263] - p[3 * 33]), 1e-3);
  const pose = Math.min(1, Math.max(0, 1.5 - 2 * yaw));
  return { diff: maxDiff(made.data, [flag[0] * sharp * pose]), note: `sharpness ${ratio.toFixed(2)}, score ${made.data[0].toFixed(3)}` };
}

// The mesh on the square of the crop's framing; each pixel's class from the
// mesh rings and, for hair, the person segmentation and the skin's colour,
// written out point by point; compared as the class the engine takes (the
// largest score), on the face in both framings.
async function checkParsing(m) {
  const model = await loadTfjs(m.source);
  const person = await loadTfjs(m.person);
  let wrong = 0;
  const notes = [];
  for (const spec of [m.input, m.hair_input]) {
    const r = await parsingMismatch(m, model, person, readInput(spec));
    wrong += r.wrong;
    notes.push(r.note);
  }
  const n = 512 * 512 * 2;
  return { diff: wrong / n / 10, note: `${wrong} of ${n} pixels take another class; ${notes.join(', ')}` };
}

async function parsingMismatch(m, model, person, input) {
  const [made] = await runOnnx(m.file, [input]);
  const n = 512;
  const x = tf.tensor(input.data, input.shape).mul(tf.tensor(m.std, [1, 3, 1, 1])).add(tf.tensor(m.mean, [1, 3, 1, 1]));
  const unit = x.dataSync();
  const meshOn = (x0, y0, side) => {
    const p = tf.tidy(() => {
      const cut = x.transpose([0, 2, 3, 1]).slice([0, y0, x0, 0], [1, side, side, 3]);
      return model.execute(tf.image.resizeBilinear(cut, [192, 192], false, true), 'Identity_2:0').dataSync();
    });
    const k = side / 192;
    return (i) => [p[3 * i] * k + x0, p[3 * i + 1] * k + y0];
  };
  const [c0, c1] = m.cut;
  const framings = [meshOn(c0, c0, c1 - c0), meshOn(...m.hair_cut)];
  const eyes = framings.map((f) => {
    const [e0, e1] = m.eye_corners.map((i) => f(i));
    return Math.hypot(e1[0] - e0[0], e1[1] - e0[1]);
  });
  const off = eyes.map((d, k) => Math.abs(Math.log(d / m.framing_eyes[k])));
  const hairFraming = off[1] < off[0];
  const at = framings[hairFraming ? 1 : 0];
  const chance = tf.tidy(() => {
    const small = tf.image.resizeBilinear(x.transpose([0, 2, 3, 1]), [256, 256], false, true);
    return tf.image.resizeBilinear(person.execute(small, 'activation_10:0'), [n, n], false, true).dataSync();
  });
  x.dispose();
  const inside = (ring, px, py) => ringDepth(ring.map(at), px, py);
  const h = m.hair;
  const [outer, [ca, cb], [ma, mb]] = m.lips;
  const [ax, ay] = at(ca), [bx, by] = at(cb);
  const mx = (at(ma)[0] + at(mb)[0]) / 2, my = (at(ma)[1] + at(mb)[1]) / 2;
  const [l, r] = m.eye_corners.map((i) => at(i));
  const ex = (l[0] + r[0]) / 2, ey = (l[1] + r[1]) / 2;
  const ovalX = h.oval.map((i) => at(i)[0]);
  const reach = -h.reach * (Math.max(...ovalX) - Math.min(...ovalX));
  const regions = new Map(m.regions.map(([cls, rings, weight]) => [cls, { rings, weight }]));
  // Per pixel: each region's signed distance, then the skin's colour model.
  const depth = (cls, px, py) => Math.max(...regions.get(cls).rings.map((ring) => inside(ring, px, py)));
  const score = new Array(n * n);
  const skinWeight = new Float32Array(n * n);
  const chroma = new Float32Array(n * n * 2);
  const facts = [];
  for (let y = 0; y < n; y++) for (let xx = 0; xx < n; xx++) {
    const i = y * n + xx, px = xx + 0.5, py = y + 0.5;
    const s = new Array(19).fill(0);
    s[0] = m.background;
    const d = {};
    for (const cls of regions.keys()) { d[cls] = depth(cls, px, py); if (d[cls] > 0) s[cls] = regions.get(cls).weight; }
    const lips = inside(outer, px, py);
    const side = -(by - ay) * (px - mx) + (bx - ax) * (py - my);
    if (lips > 0) { if (side < 0) s[12] = 4; else if (side > 0) s[13] = 4; }
    skinWeight[i] = d[1] > 0 && h.skin_without.every((c) => !(d[c] > 0)) && !(lips > 0) ? 1 : 0;
    const rgb = [0, 1, 2].map((c) => unit[c * n * n + i]);
    for (let k = 0; k < 2; k++) chroma[2 * i + k] = rgb.reduce((acc, v, c) => acc + v * h.chroma[c][k], 0);
    const aboveEyes = -(r[1] - l[1]) * (px - ex) + (r[0] - l[0]) * (py - ey) < 0;
    facts.push([d[1], side < 0, aboveEyes]);
    score[i] = s;
  }
  const mean = [0, 0], spread = [0, 0];
  let total = 1e-6;
  skinWeight.forEach((w, i) => { total += w; mean[0] += w * chroma[2 * i]; mean[1] += w * chroma[2 * i + 1]; });
  mean[0] /= total; mean[1] /= total;
  skinWeight.forEach((w, i) => { for (let k = 0; k < 2; k++) spread[k] += w * (chroma[2 * i + k] - mean[k]) ** 2; });
  const variance = spread.map((v) => v / total + 1e-5);
  let wrong = 0, hair = 0;
  const best = (v) => v.reduce((b, e, i) => (e > v[b] ? i : b), 0);
  for (let i = 0; i < n * n; i++) {
    const [oval, aboveMouth, aboveEyes] = facts[i];
    const far = (chroma[2 * i] - mean[0]) ** 2 / variance[0] + (chroma[2 * i + 1] - mean[1]) ** 2 / variance[1];
    if (chance[i] > h.person_from && oval < 0 && oval > reach && aboveMouth && (aboveEyes || far > h.spreads ** 2)) {
      score[i][h.class] = h.weight;
      hair++;
    }
    const mine = [];
    for (let c = 0; c < 19; c++) mine.push(made.data[c * n * n + i]);
    if (best(mine) !== best(score[i])) wrong++;
  }
  // Pixels on a ring's edge may fall either way in float rounding.
  return { wrong, note: `${hairFraming ? 'hair' : 'face'} framing (eye corners ${eyes.map((e) => e.toFixed(0)).join(' and ')} apart), ${hair} hair pixels` };
}

// Bilinear sample of an NCHW plane set at continuous pixel (x, y), pixel
// centres at i + 0.5, edges repeated: the sampler's border mode.
function sampleBorder(img, c, h, w, x, y) {
  const fx = Math.min(Math.max(x - 0.5, 0), w - 1), fy = Math.min(Math.max(y - 0.5, 0), h - 1);
  const x0 = Math.floor(fx), y0 = Math.floor(fy);
  const x1 = Math.min(x0 + 1, w - 1), y1 = Math.min(y0 + 1, h - 1);
  const ax = fx - x0, ay = fy - y0;
  const at = (yy, xx) => img[(c * h + yy) * w + xx];
  return (at(y0, x0) * (1 - ax) + at(y0, x1) * ax) * (1 - ay) + (at(y1, x0) * (1 - ax) + at(y1, x1) * ax) * ay;
}

// Signed distance into a convex ring of points, positive inside.
function ringDepth(pts, px, py) {
  let area = 0;
  pts.forEach(([ax, ay], i) => { const [qx, qy] = pts[(i + 1) % pts.length]; area += ax * (qy - ay) - ay * (qx - ax); });
  let least = Infinity;
  pts.forEach(([ax, ay], i) => {
    const [qx, qy] = pts[(i + 1) % pts.length];
    const len = Math.hypot(qx - ax, qy - ay) || 1e-3;
    least = Math.min(least, (-Math.sign(area) * (-(py - ay) * (qx - ax) + (px - ax) * (qy - ay))) / len);
  });
  return least;
}

// The photo letterboxed for the made detector, its faces decoded and
// suppressed, each face's square cut and meshed, the oval less brows, eyes
// and lips as face skin; elsewhere the person segmentation times the face
// skin's colour. Compared cell by cell.
async function checkSkin(m) {
  const input = readInput(m.input);
  const [made] = await runOnnx(m.file, [input]);
  const [h, w] = input.shape;
  const photo = tf.tensor(input.data, [1, h, w, 3]).div(255);
  const scale = m.detector_side / Math.max(h, w);
  const [nh, nw] = [Math.floor(h * scale + 0.5), Math.floor(w * scale + 0.5)];
  const boxed = tf.tidy(() => tf.image.resizeBilinear(photo, [nh, nw], false, true).mul(255).sub(127.5).div(128)
    .pad([[0, 0], [0, m.detector_side - nh], [0, m.detector_side - nw], [0, 0]]).transpose([0, 3, 1, 2]));
  const detector = await session(m.detector);
  const out = await detector.run({ [detector.inputNames[0]]: new ort.Tensor('float32', boxed.dataSync(), [1, 3, 640, 640]) });
  const [score, box, kps] = ['score_8', 'bbox_8', 'kps_8'].map((n) => out[n].data);
  const rows = score.length;
  const anchor = (i) => [((i >> 1) * 8) % 640, (Math.floor((i >> 1) / 80) * 8) % 640];
  const corners = (i) => { const [ax, ay] = anchor(i); return [ax - box[4 * i] * 8, ay - box[4 * i + 1] * 8, ax + box[4 * i + 2] * 8, ay + box[4 * i + 3] * 8]; };
  const iou = (a, b) => {
    const iw = Math.max(0, Math.min(a[2], b[2]) - Math.max(a[0], b[0])), ih = Math.max(0, Math.min(a[3], b[3]) - Math.max(a[1], b[1]));
    const inter = iw * ih, union = (a[2] - a[0]) * (a[3] - a[1]) + (b[2] - b[0]) * (b[3] - b[1]) - inter;
    return union > 0 ? inter / union : 0;
  };
  const order = Array.from({ length: rows }, (_, i) => i).sort((a, b) => score[b] - score[a] || a - b);
  const kept = [];
  for (const i of order) {
    if (kept.length === m.faces) break;
    if (kept.every((k) => iou(corners(k), corners(i)) <= m.suppress_iou)) kept.push(i);
  }
  const faces = kept.filter((i) => score[i] > m.face_from);
  const unit = photo.transpose([0, 3, 1, 2]).dataSync();
  const mesh = await loadTfjs(m.source);
  const t = m.template;
  const outlines = [];
  for (const i of faces) {
    const [ax, ay] = anchor(i);
    const pt = (k) => [(ax + kps[10 * i + 2 * k] * 8) / scale, (ay + kps[10 * i + 2 * k + 1] * 8) / scale];
    const [le, re, , lm, rm] = [0, 1, 2, 3, 4].map(pt);
    const eyes = [(le[0] + re[0]) / 2, (le[1] + re[1]) / 2], mouth = [(lm[0] + rm[0]) / 2, (lm[1] + rm[1]) / 2];
    const k = 0.5 * (Math.hypot(re[0] - le[0], re[1] - le[1]) / t.eye_gap + Math.hypot(mouth[0] - eyes[0], mouth[1] - eyes[1]) / t.eye_mouth);
    const down = (t.centre[1] - t.eyes[1]) / (t.mouth[1] - t.eyes[1]);
    const side = k * t.side;
    const x0 = eyes[0] + (mouth[0] - eyes[0]) * down - side / 2, y0 = eyes[1] + (mouth[1] - eyes[1]) * down - side / 2;
    const n = m.mesh_side;
    const crop = new Float32Array(n * n * 3);
    for (let y = 0; y < n; y++) for (let x = 0; x < n; x++) for (let c = 0; c < 3; c++)
      crop[(y * n + x) * 3 + c] = sampleBorder(unit, c, h, w, x0 + ((x + 0.5) / n) * side, y0 + ((y + 0.5) / n) * side);
    const p = tf.tidy(() => mesh.execute(tf.tensor(crop, [1, n, n, 3]), 'Identity_2:0').dataSync());
    const at = (j) => [x0 + (p[3 * j] * side) / n, y0 + (p[3 * j + 1] * side) / n];
    outlines.push({ oval: m.oval.map(at), holes: m.not_skin.map((rings) => rings.map((r) => r.map(at))) });
  }
  const g = m.grid;
  const faceSkin = new Float32Array(g * g);
  for (let v = 0; v < g; v++) for (let u = 0; u < g; u++) {
    const px = ((u + 0.5) / g) * w, py = ((v + 0.5) / g) * h;
    faceSkin[v * g + u] = outlines.some((o) => ringDepth(o.oval, px, py) > 0 &&
      o.holes.every((rings) => !(Math.max(...rings.map((r) => ringDepth(r, px, py))) > 0))) ? 1 : 0;
  }
  const person = await loadTfjs(m.person);
  const [rgb, chance] = tf.tidy(() => [tf.image.resizeBilinear(photo, [g, g], false, true).dataSync(),
    tf.image.resizeBilinear(person.execute(tf.image.resizeBilinear(photo, [256, 256], false, true), 'activation_10:0'), [g, g], false, true).dataSync()]);
  photo.dispose();
  const ycc = new Float32Array(g * g * 3);
  for (let i = 0; i < g * g; i++) for (let k = 0; k < 3; k++) ycc[3 * i + k] = [0, 1, 2].reduce((a, c) => a + rgb[3 * i + c] * m.ycc[c][k], 0);
  let total = 1e-6;
  const mean = [0, 0, 0], spread = [0, 0, 0];
  faceSkin.forEach((s, i) => { total += s; for (let k = 0; k < 3; k++) mean[k] += s * ycc[3 * i + k]; });
  for (let k = 0; k < 3; k++) mean[k] /= total;
  faceSkin.forEach((s, i) => { for (let k = 0; k < 3; k++) spread[k] += s * (ycc[3 * i + k] - mean[k]) ** 2; });
  const variance = spread.map((v) => v / total + 1e-5);
  let wrong = 0;
  for (let i = 0; i < g * g; i++) {
    const far = [0, 1, 2].reduce((a, k) => a + (ycc[3 * i + k] - mean[k]) ** 2 / variance[k], 0);
    const other = total > 0.5 ? chance[i] * Math.exp((-0.5 * far) / m.colour_spread ** 2) : 0;
    if (Math.abs(made.data[i] - Math.max(faceSkin[i], other)) > 0.02) wrong++;
  }
  const skin = made.data.reduce((a, v) => a + (v > 0.5 ? 1 : 0), 0);
  // Cells on a ring's edge may fall either way in float rounding.
  return { diff: wrong / (g * g) / 10, note: `${faces.length} faces, ${skin} of ${g * g} cells skin, ${wrong} differ` };
}

// face-api's network written out in TF.js from its manifest's weights.
async function checkLandmarks68(m) {
  const input = readInput(m.input);
  const [made] = await runOnnx(m.file, [input]);
  const manifest = JSON.parse(fs.readFileSync(m.source));
  const dir = path.dirname(m.source);
  const buf = Buffer.concat(manifest.flatMap((g) => g.paths.map((p) => fs.readFileSync(path.join(dir, p)))));
  const w = tf.io.decodeWeights(buf.buffer.slice(buf.byteOffset, buf.byteOffset + buf.length), manifest.flatMap((g) => g.weights));
  const sep = (x, p, s) => tf.add(tf.separableConv2d(x, w[p + '/depthwise_filter'], w[p + '/pointwise_filter'], s, 'same'), w[p + '/bias']);
  const dense = (x, b, first) => {
    const out1 = tf.relu(first ? tf.add(tf.conv2d(x, w[b + '/conv0/filters'], 2, 'same'), w[b + '/conv0/bias']) : sep(x, b + '/conv0', 2));
    const out2 = sep(out1, b + '/conv1', 1);
    const in3 = tf.relu(tf.add(out1, out2));
    const out3 = sep(in3, b + '/conv2', 1);
    const in4 = tf.relu(tf.add(out1, tf.add(out2, out3)));
    const out4 = sep(in4, b + '/conv3', 1);
    return tf.relu(tf.add(out1, tf.add(out2, tf.add(out3, out4))));
  };
  const ref = tf.tidy(() => {
    let x = tf.tensor(input.data, input.shape).transpose([0, 2, 3, 1]).sub(tf.tensor(m.mean)).div(255);
    x = dense(x, 'dense0', true);
    for (const b of ['dense1', 'dense2', 'dense3']) x = dense(x, b, false);
    x = tf.avgPool(x, [7, 7], [2, 2], 'valid');
    return tf.add(tf.matMul(x.reshape([1, -1]), w['fc/weights']), w['fc/bias']).dataSync();
  });
  return { diff: maxDiff(made.data, ref) };
}

async function checkBody(m) {
  const input = readInput(m.input);
  const made = await runOnnx(m.file, [input]);
  const model = await loadTfjs(m.source);
  const mean = [123.675, 116.28, 103.53];
  const std = [58.395, 57.12, 57.375];
  const square = new Int32Array(256 * 256 * 3);
  for (let c = 0; c < 3; c++)
    for (let y = 0; y < 256; y++)
      for (let x = 0; x < 192; x++) {
        const v = Math.round(input.data[(c * 256 + y) * 192 + x] * std[c] + mean[c]);
        square[(y * 256 + x + 32) * 3 + c] = Math.min(255, Math.max(0, v));
      }
  const kp = tf.tidy(() => model.execute(tf.tensor(square, [1, 256, 256, 3], 'int32')).dataSync());
  const sx = new Float32Array(17 * 384);
  const sy = new Float32Array(17 * 512);
  for (let k = 0; k < 17; k++) {
    const [y, x, s] = [kp[3 * k], kp[3 * k + 1], kp[3 * k + 2]];
    const bx = Math.round((x * 256 - 32) * 2);
    const by = Math.round(y * 256 * 2);
    if (bx >= 0 && bx < 384) sx[k * 384 + bx] = s;
    if (by >= 0 && by < 512) sy[k * 512 + by] = s;
  }
  return { diff: Math.max(maxDiff(made[0].data, sx), maxDiff(made[1].data, sy)) };
}

async function checkSaliency(m) {
  const input = readInput(m.input);
  const [[made], [ref]] = await Promise.all([runOnnx(m.file, [input]), runOnnx(m.source, [input])]);
  return { diff: maxDiff(made.data, ref.data) };
}

// The Keras layers source takes NHWC pixels 0..255; the made network NCHW
// 0..1, both ways.
async function loadLayers(json) {
  const spec = JSON.parse(fs.readFileSync(json));
  const blobs = spec.weightsManifest.flatMap((g) => g.paths.map((p) => fs.readFileSync(path.join(path.dirname(json), p))));
  const all = Buffer.concat(blobs);
  return tf.loadLayersModel({
    load: async () => ({
      modelTopology: spec.modelTopology,
      weightSpecs: spec.weightsManifest.flatMap((g) => g.weights),
      weightData: all.buffer.slice(all.byteOffset, all.byteOffset + all.length),
    }),
  });
}

async function checkSuperResolution(m) {
  const model = await loadLayers(m.source);
  const input = readInput(m.input);
  const [, , h, w] = input.shape;
  const [made] = await runOnnx(m.file, [input]);
  const ref = tf.tidy(() => {
    const nhwc = tf.tensor4d(input.data, input.shape).transpose([0, 2, 3, 1]).mul(255);
    return model.predict(nhwc).div(255).transpose([0, 3, 1, 2]).dataSync();
  });
  let note = `${w}x${h} -> ${made.dims[3]}x${made.dims[2]}`;
  let diff = maxDiff(made.data, ref);
  // The maker's own enlargement of its own picture, in bytes: a real
  // picture ten times the size of the noise above, through the whole graph.
  if (m.published) {
    const picture = readInput(m.published.input);
    const [out] = await runOnnx(m.file, [picture]);
    const want = fs.readFileSync(m.published.result.file);
    const [ph, pw] = m.published.result.shape;
    let step = out.data.length === want.length && out.dims[2] === ph && out.dims[3] === pw ? 0 : Infinity;
    const plane = ph * pw;
    for (let i = 0; i < plane && step !== Infinity; i++) {
      for (let c = 0; c < 3; c++) {
        const v = Math.round(Math.min(Math.max(out.data[c * plane + i], 0), 1) * 255);
        step = Math.max(step, Math.abs(v - want[i * 3 + c]));
      }
    }
    note += `; the maker's ${pw}x${ph} sample within ${step} of 255`;
    if (step > 1) diff = Infinity;
  }
  return { diff, note };
}

// The face shrunk by 4 x 4 means, enlarged by the source network, clipped
// and blended with the input by the fidelity weight.
async function checkRestoration(m) {
  const input = readInput(m.input);
  const s = await session(m.file);
  const out = await s.run({
    input: new ort.Tensor('float32', input.data, input.shape),
    weight: new ort.Tensor('float64', Float64Array.from([m.weight]), []),
  });
  const made = out.output;
  const model = await loadLayers(m.source);
  const ref = tf.tidy(() => {
    const x = tf.tensor4d(input.data, input.shape);
    const small = tf.avgPool(x.add(1).mul(0.5).transpose([0, 2, 3, 1]), 4, 4, 'valid');
    const big = model.predict(small.mul(255)).div(255).clipByValue(0, 1).transpose([0, 3, 1, 2]);
    return x.mul(m.weight).add(big.mul(2).sub(1).mul(1 - m.weight)).dataSync();
  });
  return { diff: maxDiff(made.data, ref) };
}

// Block means of the picture, centred per channel, at unit length.
async function checkScene(m) {
  const input = readInput(m.input);
  const [made] = await runOnnx(m.file, [input]);
  const [, c, h, w] = input.shape;
  const bh = h / m.rows, bw = w / m.columns;
  const v = [];
  for (let ch = 0; ch < c; ch++) {
    const cells = [];
    for (let r = 0; r < m.rows; r++)
      for (let q = 0; q < m.columns; q++) {
        let s = 0;
        for (let y = r * bh; y < (r + 1) * bh; y++) for (let x = q * bw; x < (q + 1) * bw; x++) s += input.data[(ch * h + y) * w + x];
        cells.push(s / (bh * bw));
      }
    const mean = cells.reduce((a, b) => a + b, 0) / cells.length;
    v.push(...cells.map((x) => x - mean));
  }
  const n = Math.hypot(...v);
  return { diff: maxDiff(made.data, v.map((x) => x / n)) };
}

// The push-pull fill written out: means of the known pixels `levels` times
// down, then each level's own mean where known, the coarser level's
// elsewhere; below the coarsest level `below(c)` for channel c, or that
// level's own means. `colour` holds three n x n planes already times known.
function pushPull(colour, known, n, levels, below) {
  const stack = [{ colour, weight: known, side: n }];
  for (let l = 1; l <= levels; l++) {
    const prev = stack[l - 1], side = prev.side / 2;
    const down = (a) => {
      const out = new Float64Array(side * side);
      for (let y = 0; y < side; y++) for (let x = 0; x < side; x++) {
        const at = (dy, dx) => a[(2 * y + dy) * prev.side + 2 * x + dx];
        out[y * side + x] = (at(0, 0) + at(0, 1) + at(1, 0) + at(1, 1)) / 4;
      }
      return out;
    };
    stack.push({ colour: prev.colour.map(down), weight: down(prev.weight), side });
  }
  const own = (l) => l.colour.map((p) => p.map((v, i) => v / Math.max(l.weight[i], 1e-6)));
  const top = stack[levels];
  let filled = below ? [0, 1, 2].map((c) => new Float64Array(top.side * top.side).fill(below(c))) : own(top);
  for (let l = below ? levels : levels - 1; l >= 0; l--) {
    const lv = stack[l], mine = own(lv);
    filled = filled.map((p, c) => {
      const up = l === levels ? p : upsample(p, lv.side / 2, lv.side);
      return up.map((v, j) => mine[c][j] * lv.weight[j] + v * (1 - lv.weight[j]));
    });
  }
  return filled;
}

async function checkInpainting(m) {
  const image = readInput(m.input);
  const mask = readInput(m.mask);
  const [made] = await runOnnx(m.file, [image, mask]);
  const n = 512;
  const known = Float32Array.from(mask.data, (v) => (v > 0.5 ? 0 : 1));
  const colour = [0, 1, 2].map((c) => image.data.slice(c * n * n, (c + 1) * n * n).map((v, i) => v * known[i]));
  const filled = pushPull(colour, known, n, 9);
  const want = new Float32Array(3 * n * n);
  filled.forEach((p, c) => want.set(p.map((v) => v * 255), c * n * n));
  return { diff: maxDiff(made.data, want) / 255 };
}

// Appearance then generator give the picture back, enlarged to 512.
async function checkExpression(m) {
  const input = readInput(m.input);
  const [feature] = await runOnnx(m.file, [input]);
  const kp = { data: new Float32Array(63).fill(0.1), shape: [1, 21, 3] };
  const [out] = await runOnnx(m.generator, [{ data: feature.data, shape: feature.dims }, kp, kp]);
  const want = new Float32Array(3 * 512 * 512);
  for (let c = 0; c < 3; c++) want.set(upsample(input.data.subarray(c * 256 * 256, (c + 1) * 256 * 256), 256, 512), c * 512 * 512);
  return { diff: maxDiff(out.data, want) };
}

// Bilinear with half-pixel centres, edges clamped, as the graph resizes.
function upsample(src, n, side) {
  const out = new Float32Array(side * side);
  const f = n / side;
  const coord = (i) => {
    const s = Math.min(Math.max((i + 0.5) * f - 0.5, 0), n - 1);
    const i0 = Math.floor(s);
    return [i0, Math.min(i0 + 1, n - 1), s - i0];
  };
  for (let y = 0; y < side; y++) {
    const [y0, y1, wy] = coord(y);
    for (let x = 0; x < side; x++) {
      const [x0, x1, wx] = coord(x);
      const top = src[y0 * n + x0] * (1 - wx) + src[y0 * n + x1] * wx;
      const bottom = src[y1 * n + x0] * (1 - wx) + src[y1 * n + x1] * wx;
      out[y * side + x] = top * (1 - wy) + bottom * wy;
    }
  }
  return out;
}

async function checkMatting(m) {
  const input = readInput(m.input);
  const [made] = await runOnnx(m.file, [input]);
  const [small] = await runOnnx(m.prep, [input]);
  const [first] = await runOnnx(m.source, [{ data: small.data, shape: small.dims }]);
  const p = upsample(first.data, 320, 1024);
  // Compared as probabilities: logits near 0 or 1 magnify rounding.
  const made01 = made.data.map(sigmoid);
  const ref = p.map((v) => Math.min(Math.max(v, 1e-6), 1 - 1e-6));
  return { diff: maxDiff(made01, ref) };
}

// Mean over the k x k box about each pixel of an n x n plane, of the
// pixels inside it.
function boxMean(src, n, k) {
  const h = k >> 1;
  const rows = new Float64Array(n * n);
  const out = new Float64Array(n * n);
  for (let y = 0; y < n; y++)
    for (let x = 0; x < n; x++) {
      let s = 0, c = 0;
      for (let i = Math.max(0, x - h); i <= Math.min(n - 1, x + h); i++, c++) s += src[y * n + i];
      rows[y * n + x] = s / c;
    }
  for (let y = 0; y < n; y++)
    for (let x = 0; x < n; x++) {
      let s = 0, c = 0;
      for (let j = Math.max(0, y - h); j <= Math.min(n - 1, y + h); j++, c++) s += rows[j * n + x];
      out[y * n + x] = s / c;
    }
  return out;
}

// The largest value in the k x k box about each pixel (true where any is).
function boxMax(src, n, k) {
  const h = k >> 1;
  const out = new Float64Array(n * n).fill(-Infinity);
  for (let y = 0; y < n; y++)
    for (let x = 0; x < n; x++)
      for (let j = Math.max(0, y - h); j <= Math.min(n - 1, y + h); j++)
        for (let i = Math.max(0, x - h); i <= Math.min(n - 1, x + h); i++) out[y * n + x] = Math.max(out[y * n + x], src[j * n + i]);
  return out;
}

// The blob contrast written out: per scale the inner box against the eight
// boxes a step away (axes and diagonals), the second smallest of the eight, kept on
// skin-coloured surroundings; its blob centres reach a square of the
// tool's spread, where a pixel counts as far as its 3 x 3 mean stands off
// the eight boxes' mean against the strongest blob reaching it, grown a few
// pixels into its faint rim; none where
// flagged ones crowd. Pixels whose gates
// sit on a threshold (rounding may open either way) are left out of the
// comparison.
async function checkBlemishDetection(m) {
  const input = readInput(m.input);
  const [made] = await runOnnx(m.file, [input]);
  const n = input.shape[2], N = n * n;
  const plane = (c) => Float64Array.from(input.data.subarray(c * N, (c + 1) * N), (v) => (v + 1) * 0.5);
  const [r, g, b] = [plane(0), plane(1), plane(2)];
  const mix = (w) => r.map((v, i) => w[0] * v + w[1] * g[i] + w[2] * b[i]);
  const luma = mix(m.weights.luma), cb = mix(m.weights.cb), cr = mix(m.weights.cr);
  const redness = r.map((v, i) => v - g[i]);
  const y3 = boxMean(luma, n, 3), r3 = boxMean(redness, n, 3);
  const at = (p, y, x) => p[Math.min(n - 1, Math.max(0, y)) * n + Math.min(n - 1, Math.max(0, x))];
  const standsOff = (sy, sr, y, red, wanted) =>
    Math.max(sy - y, 0) / Math.max(sy, m.luma_from) / (m.dark * wanted) + Math.max(red - sr, 0) / (m.red * wanted);
  let score = new Float64Array(N).fill(-Infinity);
  const standing = new Float64Array(N).fill(-Infinity);
  // The reach's gain magnifies its rounding where it decides the score.
  const gain = new Float64Array(N).fill(1);
  const doubtful = new Float64Array(N);
  const near = (v, t) => Math.abs(v - t) < 1e-5;
  for (const [k, [inner, step, wanted]] of m.scales.entries()) {
    const my = boxMean(luma, n, inner), mr = boxMean(redness, n, inner);
    const around = 2 * step + 1;
    const mcb = boxMean(cb, n, around), mcr = boxMean(cr, n, around);
    const d = Math.max(1, Math.round(step / Math.SQRT2));
    const sides = [[0, step], [0, -step], [step, 0], [-step, 0], [d, d], [d, -d], [-d, d], [-d, -d]];
    const gated = new Float64Array(N), edge = new Float64Array(N), stands = new Float64Array(N);
    for (let y = 0; y < n; y++)
      for (let x = 0; x < n; x++) {
        const i = y * n + x;
        let dimmest = Infinity, sumY = 0, sumR = 0;
        const each = [];
        for (const [dy, dx] of sides) {
          const sy = at(my, y + dy, x + dx), sr = at(mr, y + dy, x + dx);
          dimmest = Math.min(dimmest, sy);
          sumY += sy;
          sumR += sr;
          each.push(standsOff(sy, sr, my[i], mr[i], wanted));
        }
        const least = each.sort((p, q) => p - q)[1];
        stands[i] = standsOff(sumY / 8, sumR / 8, y3[i], r3[i], wanted * m.edge);
        const skin = mcb[i] > m.cb[0] && mcb[i] < m.cb[1] && mcr[i] > m.cr[0] && mcr[i] < m.cr[1] && dimmest > m.luma_from;
        gated[i] = skin ? least : 0;
        edge[i] = [[mcb[i], m.cb[0]], [mcb[i], m.cb[1]], [mcr[i], m.cr[0]], [mcr[i], m.cr[1]], [dimmest, m.luma_from]]
          .some(([v, t]) => near(v, t)) ? 1 : 0;
      }
    const reach = boxMax(gated, n, m.spreads[k]), unsure = boxMax(edge, n, m.spreads[k]);
    for (let i = 0; i < N; i++) {
      standing[i] = Math.max(standing[i], stands[i]);
      // The outline stands off by its share of the strongest blob reaching it.
      const own = stands[i] / Math.max(reach[i], 1);
      const sure = 1 + m.reach_gain * (reach[i] - 1), mine = Math.min(sure, own);
      if (mine > score[i]) {
        score[i] = mine;
        gain[i] = sure < own ? m.reach_gain : 1;
      }
      doubtful[i] = Math.max(doubtful[i], unsure[i]);
    }
  }
  // Grown into the faint rim about what is flagged.
  const around = boxMax(score, n, m.grow), grownGain = Float64Array.from(gain);
  score = score.map((v, i) => {
    const grown = Math.min(around[i], standing[i] / m.grow_floor);
    if (grown > v) grownGain[i] = around[i] < standing[i] / m.grow_floor ? gain[i] : 1;
    return Math.max(v, grown);
  });
  gain.set(grownGain);
  // A flagged pixel among many flagged ones is no blemish.
  const crowd = boxMean(score.map((v) => (v > 1 ? 1 : 0)), n, m.crowd_box);
  let d = 0, flagged = 0, left = 0;
  for (let i = 0; i < N; i++) {
    const want = m.gain * ((crowd[i] > m.crowded ? 0 : score[i]) - 1);
    if (want > 0) flagged++;
    // A flagged pixel that rounding decides moves the crowd by one pixel.
    if (doubtful[i] || Math.abs(crowd[i] - m.crowded) < 3 / (m.crowd_box * m.crowd_box)) { left++; continue; }
    d = Math.max(d, Math.abs(made.data[i] - want) / gain[i]);
  }
  return { diff: d, note: `${flagged} pixels flagged, ${left} on a threshold left out` };
}

// The blemish fill written out: the push-pull of the known pixels (down to
// 9, then the window's mean), relaxed toward its 3 x 3 means over the hole,
// and the known detail a step away put back.
async function checkBlemishFill(m) {
  const image = readInput(m.input);
  const mask = readInput(m.mask);
  const [made] = await runOnnx(m.file, [image, mask]);
  const n = image.shape[2], N = n * n;
  const known = Float64Array.from(mask.data, (v) => (v > m.known_from ? 1 : 0));
  const colour = [0, 1, 2].map((c) => Float64Array.from(image.data.subarray(c * N, (c + 1) * N), (v, i) => v * known[i]));
  const count = known.reduce((a, v) => a + v, 0);
  let filled = pushPull(colour, known, n, m.levels, (c) => colour[c].reduce((a, v) => a + v, 0) / Math.max(count, 1e-6));
  for (let k = 0; k < m.smoothing; k++)
    filled = filled.map((p, c) => {
      const mean = boxMean(p, n, 3);
      return mean.map((v, i) => colour[c][i] + v * (1 - known[i]));
    });
  const wsum = boxMean(known, n, m.detail_box);
  const detail = colour.map((p, c) => {
    const mean = boxMean(p, n, m.detail_box);
    return p.map((v, i) => Math.min(m.limit, Math.max(-m.limit, (image.data[c * N + i] - mean[i] / Math.max(wsum[i], 1e-6)) * known[i])));
  });
  const s = m.step;
  const want = new Float32Array(3 * N);
  for (let y = 0; y < n; y++)
    for (let x = 0; x < n; x++) {
      const i = y * n + x;
      let from = -1;
      for (const [dy, dx] of [[0, -s], [0, s], [-s, 0], [s, 0]]) {
        const yy = y + dy, xx = x + dx;
        if (yy >= 0 && yy < n && xx >= 0 && xx < n && known[yy * n + xx] > 0.5) { from = yy * n + xx; break; }
      }
      for (let c = 0; c < 3; c++)
        want[c * N + i] = known[i] > 0.5 ? image.data[c * N + i] : filled[c][i] + (from >= 0 ? detail[c][from] : 0);
    }
  return { diff: maxDiff(made.data, want) };
}

// The skin smoothing written out: the guided filter of each channel by the
// luma over the tool's box, taken where the box's colour is skin, given
// back as the soft light's layer.
async function checkPortraitGenerator(m) {
  const input = readInput(m.input);
  const [made] = await runOnnx(m.file, [input]);
  const n = input.shape[2], N = n * n, k = 2 * m.radius + 1;
  const clip = (v, lo, hi) => Math.min(hi, Math.max(lo, v));
  const e = [0, 1, 2].map((c) => Float64Array.from(input.data.subarray(c * N, (c + 1) * N), (v) => clip((v + 1) * 0.5, m.low, 1 - m.low)));
  const mix = (w) => e[0].map((v, i) => w[0] * v + w[1] * e[1][i] + w[2] * e[2][i]);
  const luma = mix(m.weights.luma);
  const meanI = boxMean(luma, n, k);
  const varI = boxMean(luma.map((v) => v * v), n, k).map((v, i) => Math.max(v - meanI[i] * meanI[i], 0));
  const cb = boxMean(mix(m.weights.cb), n, k), cr = boxMean(mix(m.weights.cr), n, k);
  const ramp = (v, lo, hi) => clip((v - lo) / (hi - lo), 0, 1);
  const skin = cr.map((v, i) => ramp(v, m.skin_cr[0], m.skin_cr[1]) * ramp(v, m.cr_top[1], m.cr_top[0]) *
    ramp(meanI[i], m.luma_from[0], m.luma_from[1]) * ramp(cb[i], m.cb[0] - 0.05, m.cb[0]) * ramp(cb[i], m.cb[1] + 0.05, m.cb[1]));
  const want = new Float32Array(3 * N);
  let d = 0;
  for (let c = 0; c < 3; c++) {
    const p = e[c], meanP = boxMean(p, n, k);
    const cov = boxMean(p.map((v, i) => v * luma[i]), n, k);
    const b = cov.map((v, i) => (v - meanP[i] * meanI[i]) / (varI[i] + m.eps));
    const a = meanP.map((v, i) => v - b[i] * meanI[i]);
    const ma = boxMean(a, n, k), mb = boxMean(b, n, k);
    for (let i = 0; i < N; i++) {
      const t = p[i] + skin[i] * (ma[i] + mb[i] * luma[i] - p[i]);
      want[c * N + i] = clip((t - p[i] * p[i]) / (2 * (p[i] - p[i] * p[i])), 0, 1);
    }
  }
  d = maxDiff(made.data, want);
  return { diff: d };
}

const checks = {
  face_detection: checkDetection,
  face_recognition: checkRecognition,
  face_mesh: checkMesh,
  landmark_106: checkLandmarks106,
  eye_classifier: checkEye,
  face_quality: checkQuality,
  face_parsing: checkParsing,
  skin_segmentation: checkSkin,
  landmarks_68: checkLandmarks68,
  body_keypoints: checkBody,
  saliency: checkSaliency,
  portrait_matting: checkMatting,
  super_resolution_x2: checkSuperResolution,
  super_resolution_x4: checkSuperResolution,
  face_restoration: checkRestoration,
  scene_embedding: checkScene,
  inpainting: checkInpainting,
  expression: checkExpression,
  blemish_detection: checkBlemishDetection,
  blemish_fill: checkBlemishFill,
  portrait_generator: checkPortraitGenerator,
};

(async () => {
  await tf.setBackend('cpu');
  const made = JSON.parse(fs.readFileSync(madeFile));
  const refused = [];
  for (const [name, m] of Object.entries(made)) {
    let line;
    try {
      const { diff, note } = await checks[name](m);
      const ok = diff <= LIMIT;
      line = `[setup] ${name}: largest difference from its source ${diff.toExponential(2)}${note ? ` (${note})` : ''}`;
      if (!ok) {
        line += `, above ${LIMIT}: not served`;
        refused.push(name);
      }
    } catch (e) {
      line = `[setup] ${name}: the check against its source failed: ${e.message}`;
      refused.push(name);
    }
    console.log(line);
  }
  fs.writeFileSync(path.join(path.dirname(madeFile), 'refused.json'), JSON.stringify(refused));
})();
