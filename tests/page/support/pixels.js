'use strict';
// Reads the colours of a one-pixel-high strip of the page from a PNG screenshot, so a test can
// check what is painted where (the edges, which take no pointer events, cannot be hit-tested).

const zlib = require('node:zlib');

function decodeRow(png) {
  let pos = 8;
  let width = 0;
  let colourType = 0;
  const idat = [];
  while (pos < png.length) {
    const len = png.readUInt32BE(pos);
    const type = png.toString('latin1', pos + 4, pos + 8);
    const data = png.subarray(pos + 8, pos + 8 + len);
    if (type === 'IHDR') {
      width = data.readUInt32BE(0);
      if (data.readUInt32BE(4) !== 1 || data[8] !== 8) throw new Error('expected one 8-bit row');
      colourType = data[9];
    } else if (type === 'IDAT') {
      idat.push(data);
    }
    pos += 12 + len;
  }
  const bpp = colourType === 6 ? 4 : colourType === 2 ? 3 : 0;
  if (!bpp) throw new Error('unexpected PNG colour type ' + colourType);
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const filter = raw[0];
  const row = Buffer.from(raw.subarray(1, 1 + width * bpp));
  // With no row above, "up" adds nothing and "average"/"paeth" reduce to the left neighbour.
  for (let i = 0; i < row.length; i++) {
    const left = i >= bpp ? row[i - bpp] : 0;
    if (filter === 1 || filter === 4) row[i] = (row[i] + left) & 0xff;
    else if (filter === 3) row[i] = (row[i] + (left >> 1)) & 0xff;
  }
  const px = [];
  for (let i = 0; i < width; i++) px.push([row[i * bpp], row[i * bpp + 1], row[i * bpp + 2]]);
  return px;
}

// [r, g, b] of every pixel from (x, y) to (x + width - 1, y), in viewport coordinates.
async function strip(page, x, y, width) {
  const png = await page.screenshot({ clip: { x, y, width, height: 1 }, animations: 'disabled' });
  return decodeRow(png);
}

// How many pixels of two same-sized PNG screenshots differ by more than `tolerance` in any
// channel. Decoded by the browser itself; rasterising a clipped box may shift anti-aliased
// corners by a few levels, which a person cannot see and a small tolerance lets pass.
async function differingPixels(page, pngA, pngB, tolerance) {
  return page.evaluate(async ([a, b, tol]) => {
    const pixels = async (b64) => {
      const img = await createImageBitmap(await (await fetch('data:image/png;base64,' + b64)).blob());
      const c = new OffscreenCanvas(img.width, img.height);
      const ctx = c.getContext('2d');
      ctx.drawImage(img, 0, 0);
      return ctx.getImageData(0, 0, img.width, img.height).data;
    };
    const [x, y] = await Promise.all([pixels(a), pixels(b)]);
    if (x.length !== y.length) return -1;
    let n = 0;
    for (let i = 0; i < x.length; i += 4) {
      if (Math.abs(x[i] - y[i]) > tol || Math.abs(x[i + 1] - y[i + 1]) > tol || Math.abs(x[i + 2] - y[i + 2]) > tol) n++;
    }
    return n;
  }, [pngA.toString('base64'), pngB.toString('base64'), tolerance]);
}

module.exports = { strip, differingPixels };
