(function extractTies() {
  // Tie marks drawn on the Big road's cells: a green stroke or fill inside a cell but outside the
  // cell's road item, with the number of ties written beside it when there is more than one. The
  // road script leaves ties out on purpose (they take no place of their own), so they are read here.
  const CELL_SELECTOR = 'svg[data-type*="coordinates" i]';
  const ITEM_SELECTOR = 'svg[data-type*="roadItem" i], svg[data-role*="roadItem" i]';
  const BOTTOM_AREA =
    'div[class*="rightFooter" i], [data-role*="BigEye-road" i], [data-role*="Small-road" i], [data-role*="Cockroach-road" i]';
  const DOMINANCE = 40;

  function hasRoad(doc) {
    return !!doc.querySelector('svg, [data-role*="road" i], [data-type*="coordinates" i]');
  }
  function pickDocument() {
    const frames = document.querySelectorAll('iframe');
    for (let i = 0; i < frames.length; i++) {
      try {
        const doc = frames[i].contentDocument;
        if (doc && hasRoad(doc)) return doc;
      } catch (e) { /* another origin */ }
    }
    return document;
  }
  function isGreen(color) {
    const c = String(color || '').trim().toLowerCase();
    let rgb = null, m = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/.exec(c);
    if (m) rgb = [parseInt(m[1], 16), parseInt(m[2], 16), parseInt(m[3], 16)];
    m = /^#([0-9a-f])([0-9a-f])([0-9a-f])$/.exec(c);
    if (m) rgb = [parseInt(m[1] + m[1], 16), parseInt(m[2] + m[2], 16), parseInt(m[3] + m[3], 16)];
    m = /^rgba?\((\d+),\s*(\d+),\s*(\d+)/.exec(c);
    if (m) rgb = [parseInt(m[1], 10), parseInt(m[2], 10), parseInt(m[3], 10)];
    if (c === 'green') rgb = [0, 128, 0];
    return !!rgb && rgb[1] - rgb[0] >= DOMINANCE && rgb[1] - rgb[2] >= DOMINANCE;
  }
  function outsideItem(node, cell) {
    for (let n = node; n && n !== cell; n = n.parentNode)
      if (n.matches && n.matches(ITEM_SELECTOR)) return false;
    return true;
  }

  const doc = pickDocument();
  const marks = [];
  const cells = doc.querySelectorAll(CELL_SELECTOR);
  for (let i = 0; i < cells.length; i++) {
    const cell = cells[i];
    if (cell.closest(BOTTOM_AREA)) continue;
    let marked = false, count = 0;
    const parts = cell.querySelectorAll('line, path, circle, rect, polyline, text');
    for (let j = 0; j < parts.length; j++) {
      const part = parts[j];
      if (!outsideItem(part, cell)) continue;
      if (part.tagName.toLowerCase() === 'text') {
        const n = /^\s*(\d{1,3})\s*$/.exec(part.textContent || '');
        if (n) count = Math.max(count, parseInt(n[1], 10));
        continue;
      }
      if (isGreen(part.getAttribute('stroke')) || isGreen(part.getAttribute('fill'))) marked = true;
    }
    if (!marked) continue;
    marks.push({
      x: cell.getAttribute('data-x') || cell.getAttribute('x') || '',
      y: cell.getAttribute('data-y') || cell.getAttribute('y') || '',
      count: String(Math.max(1, count)),
    });
  }
  return marks;
})()
