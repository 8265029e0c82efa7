(function extractResults() {
  // Game tables lay the Big road out in different ways; the pipelines below are tried in order.
  const CELL_SELECTOR = 'svg[data-type*="coordinates" i]';
  const BOTTOM_AREA_SELECTOR =
    'div[class*="rightFooter" i], [data-role*="BigEye-road" i], [data-role*="Small-road" i], [data-role*="Cockroach-road" i]';
  // isInBottomArea as a selector: a node that is one of the bottom areas or lies inside one. Road
  // cells outside them are matched in the browser's own pass over the document; on a long road most
  // of the script's time went to walking the derived roads' cells in script.
  const IS_IN_BOTTOM_AREA = BOTTOM_AREA_SELECTOR + ', ' +
    BOTTOM_AREA_SELECTOR.split(', ').map(function (area) { return area + ' *'; }).join(', ');
  const CELL_OUTSIDE_BOTTOM_SELECTOR = CELL_SELECTOR + ':not(' + IS_IN_BOTTOM_AREA + ')';
  const NAMED_COLORS = { red: '#ff0000', blue: '#0000ff', green: '#008000' };
  const BANKER_COLORS = ['#ff0000', '#ec2024', '#e60012', '#d0021b'];
  const PLAYER_COLORS = ['#0000ff', '#0f6fff', '#0071bc'];
  const DOMINANCE = 40;
  const ENOUGH_ITEMS = 5;

  function normColor(color) {
    if (!color) return '';
    const c = String(color).trim().toLowerCase();
    if (Object.prototype.hasOwnProperty.call(NAMED_COLORS, c)) return NAMED_COLORS[c];
    const short = /^#([0-9a-f])([0-9a-f])([0-9a-f])$/.exec(c);
    if (short) return '#' + short[1] + short[1] + short[2] + short[2] + short[3] + short[3];
    return c;
  }

  function toRgb(color) {
    const c = String(color || '').trim().toLowerCase();
    let m = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/.exec(c);
    if (m) return [parseInt(m[1], 16), parseInt(m[2], 16), parseInt(m[3], 16)];
    m = /^#([0-9a-f])([0-9a-f])([0-9a-f])$/.exec(c);
    if (m) return [parseInt(m[1] + m[1], 16), parseInt(m[2] + m[2], 16), parseInt(m[3] + m[3], 16)];
    m = /^rgba?\((\d+),\s*(\d+),\s*(\d+)/.exec(c);
    if (m) return [parseInt(m[1], 10), parseInt(m[2], 10), parseInt(m[3], 10)];
    return null;
  }

  function classifyPBByColor(color) {
    const c = normColor(color);
    if (BANKER_COLORS.indexOf(c) >= 0) return 'B';
    if (PLAYER_COLORS.indexOf(c) >= 0) return 'P';
    const rgb = toRgb(c);
    if (!rgb) return '';
    const r = rgb[0], g = rgb[1], b = rgb[2];
    if (r - b >= DOMINANCE && r > g) return 'B';
    if (b - r >= DOMINANCE && b > g) return 'P';
    return '';
  }

  function outcomeFrom(color, text, name, styleNode) {
    if (name) {
      const n = String(name).toLowerCase();
      const player = n.indexOf('player') >= 0;
      const banker = n.indexOf('banker') >= 0;
      if (player && !banker) return 'P';
      if (banker && !player) return 'B';
    }
    const t = String(text || '').trim().toUpperCase();
    if (t === 'P' || t === 'B') return t;
    const byColor = classifyPBByColor(color);
    if (byColor) return byColor;
    if (styleNode) {
      try {
        const view = styleNode.ownerDocument.defaultView || window;
        const style = view.getComputedStyle(styleNode);
        const fromStyle = classifyPBByColor(style.fill || style.color || '');
        if (fromStyle) return fromStyle;
      } catch (e) {
        // A node whose style cannot be read simply gives no outcome.
      }
    }
    return '';
  }

  function parseNumber(value, fallback) {
    if (value === undefined || value === null || value === '') return fallback;
    const n = Number(value);
    return isFinite(n) ? n : fallback;
  }

  // Cells share their ancestors, so each ancestor's part of the path is built once per run.
  const selectorCache = new Map();
  function getSelector(element) {
    if (!element || element.nodeType !== 1) return '';
    if (selectorCache.has(element)) return selectorCache.get(element);
    let step = element.nodeName.toLowerCase();
    let path;
    if (element.id) {
      path = step + '#' + element.id;
    } else {
      const cls = element.className;
      if (typeof cls === 'string' && cls !== '') {
        step += '.' + cls.split(' ').filter(function (part) { return part !== ''; }).join('.');
      }
      const parent = getSelector(element.parentNode);
      path = parent ? parent + ' > ' + step : step;
    }
    selectorCache.set(element, path);
    return path;
  }

  // The attributes of a cell that the returned item and its description use, read once.
  function cellAttributes(cell) {
    return {
      dataX: cell.getAttribute('data-x'),
      dataY: cell.getAttribute('data-y'),
      x: cell.getAttribute('x'),
      y: cell.getAttribute('y'),
      dataType: cell.getAttribute('data-type'),
    };
  }

  function getElementDetails(cell, item, a) {
    return 'tag:' + cell.nodeName +
      ', data-x:' + (a.dataX ? a.dataX : 'none') +
      ', data-y:' + (a.dataY ? a.dataY : 'none') +
      ', data-type:' + (a.dataType ? a.dataType : 'none') +
      ', name:' + (item ? item.getAttribute('name') : 'none');
  }

  // The road cells of a document that are not in a bottom area, in document order; found once per run.
  const cellsOutsideBottomByDoc = new Map();
  function cellsOutsideBottomArea(doc) {
    let cells = cellsOutsideBottomByDoc.get(doc);
    if (!cells) {
      cells = doc.querySelectorAll(CELL_OUTSIDE_BOTTOM_SELECTOR);
      cellsOutsideBottomByDoc.set(doc, cells);
    }
    return cells;
  }

  // An attribute that is present but empty stays empty; only an absent one falls through.
  function position(primary, secondary) {
    if (primary !== null) return primary;
    if (secondary !== null) return secondary;
    return '';
  }

  function roadItemOf(cell) {
    return cell.querySelector('svg[data-type*="roadItem" i]') || cell.querySelector('svg[data-role*="roadItem" i]');
  }

  // A returned item, its keys in the order they are returned. Every item's "source" is the pipeline
  // that produced it, since only the selected pipeline's items are returned. `container` holds the
  // container keys of MainBoard items.
  function cellItem(cell, item, outcome, color, name, source, container) {
    const a = cellAttributes(cell);
    const out = {
      x: position(a.dataX, a.x),
      y: position(a.dataY, a.y),
      text: outcome,
      color: color,
      name: name,
      svgX: a.x || '',
      svgY: a.y || '',
      source: source,
    };
    if (container) {
      out.containerClass = container.containerClass;
      out.containerRole = container.containerRole;
      out.containerTop = container.containerTop;
      out.containerHeight = container.containerHeight;
    }
    out.selector = getSelector(cell);
    out.element = getElementDetails(cell, item, a);
    return out;
  }

  function readCell(cell, source, container) {
    const item = roadItemOf(cell);
    if (!item) return null;
    const g = item.querySelector('g');
    const inner = g ? g.querySelector('svg') : null;
    const path = inner ? inner.querySelector('path') : null;
    const textNode = inner ? inner.querySelector('text') : null;
    const text = textNode ? String(textNode.textContent || '').trim().toUpperCase() : '';
    const color = path ? path.getAttribute('fill') || '' : '';
    const name = item.getAttribute('name') || '';
    const outcome = outcomeFrom(color, text, name, path || inner || item);
    if (outcome !== 'P' && outcome !== 'B') return null;
    return cellItem(cell, item, outcome, color, name, source, container);
  }

  function findMainBoardContainer(doc) {
    const seen = new Set();
    const containers = [];
    const cells = cellsOutsideBottomArea(doc);
    for (let i = 0; i < cells.length; i++) {
      const cell = cells[i];
      const container = cell.closest('[data-role], [class]') || cell;
      if (seen.has(container)) continue;
      seen.add(container);
      containers.push(container);
    }
    if (containers.length === 0) return null;
    const ranked = containers.map(function (c, i) { return { c: c, top: c.getBoundingClientRect().top, i: i }; });
    ranked.sort(function (a, b) { return a.top !== b.top ? (a.top < b.top ? -1 : 1) : a.i - b.i; });
    return ranked[0].c;
  }

  function strategyMainBoard(doc, source) {
    const container = findMainBoardContainer(doc);
    if (!container) return [];
    const rect = container.getBoundingClientRect();
    const keys = {
      containerClass: (container.getAttribute('class') || '').slice(0, 200),
      containerRole: (container.getAttribute('data-role') || '').slice(0, 200),
      containerTop: String(Math.round(rect.top)),
      containerHeight: String(Math.round(rect.height)),
    };
    const out = [];
    const cells = container.querySelectorAll(CELL_SELECTOR);
    for (let i = 0; i < cells.length; i++) {
      const item = readCell(cells[i], source, keys);
      if (item) out.push(item);
    }
    return out;
  }

  function strategyCoordinates(doc, source) {
    const out = [];
    const cells = cellsOutsideBottomArea(doc);
    for (let i = 0; i < cells.length; i++) {
      const item = readCell(cells[i], source, null);
      if (item) out.push(item);
    }
    return out;
  }

  function strategyByRole(doc, role, source) {
    const out = [];
    const containers = doc.querySelectorAll('[data-role*="' + role + '" i]');
    for (let c = 0; c < containers.length; c++) {
      const cells = containers[c].querySelectorAll(CELL_SELECTOR);
      for (let i = 0; i < cells.length; i++) {
        const cell = cells[i];
        const item = roadItemOf(cell);
        if (!item) continue;
        const name = item.getAttribute('name');
        const lower = String(name || '').toLowerCase();
        const outcome = lower === 'banker' ? 'B' : lower === 'player' ? 'P' : '';
        if (!outcome) continue;
        const filled = item.querySelector('g[fill]');
        out.push(cellItem(cell, item, outcome, filled ? filled.getAttribute('fill') : '', name, source, null));
      }
    }
    return out;
  }

  function strategyDots(doc, role, source) {
    const out = [];
    const circles = doc.querySelectorAll('[data-role*="' + role + '" i] circle');
    for (let i = 0; i < circles.length; i++) {
      const circle = circles[i];
      let color = circle.getAttribute('fill') || '';
      if (!color) {
        try {
          const view = circle.ownerDocument.defaultView || window;
          color = view.getComputedStyle(circle).fill || '';
        } catch (e) {
          color = '';
        }
      }
      const outcome = outcomeFrom(color, '', '', null);
      if (outcome !== 'P' && outcome !== 'B') continue;
      const cx = circle.getAttribute('cx');
      const cy = circle.getAttribute('cy');
      const x = cx ? cx : String(i);
      const y = cy ? cy : '0';
      out.push({
        x: x,
        y: y,
        text: outcome,
        color: color,
        name: role,
        svgX: x,
        svgY: y,
        source: source,
        selector: getSelector(circle),
        element: ['tag:' + circle.nodeName, 'cx:' + (cx || 'none'), 'cy:' + (cy || 'none'),
          'fill:' + (color || 'none')].join(', '),
      });
    }
    return out;
  }

  function pickIframe(doc) {
    const frames = doc.querySelectorAll('iframe');
    for (let i = 0; i < frames.length; i++) {
      try {
        const inner = frames[i].contentDocument;
        if (!inner) continue;
        if (inner.querySelector('svg, [data-role*="road" i], [data-type*="coordinates" i]')) return inner;
      } catch (e) {
        // A frame of another origin cannot be read; the next one may be.
      }
    }
    return null;
  }

  const doc = pickIframe(document) || document;
  const pipelines = [
    ['MainBoard', function (name) { return strategyMainBoard(doc, name); }],
    ['Coordinates', function (name) { return strategyCoordinates(doc, name); }],
    ['ByRole:Big-road', function (name) { return strategyByRole(doc, 'Big-road', name); }],
    ['ByRole:big-road', function (name) { return strategyByRole(doc, 'big-road', name); }],
    ['ByRole:Road', function (name) { return strategyByRole(doc, 'Road', name); }],
    ['ByRole:road', function (name) { return strategyByRole(doc, 'road', name); }],
    ['Dots:BigEye-road', function (name) { return strategyDots(doc, 'BigEye-road', name); }],
  ];

  let chosen = null;
  for (let p = 0; p < pipelines.length; p++) {
    let items = [];
    try {
      items = pipelines[p][1](pipelines[p][0]) || [];
    } catch (e) {
      items = [];
    }
    if (items.length >= ENOUGH_ITEMS) {
      chosen = items;
      break;
    }
    if (items.length > 0 && !chosen) chosen = items;
  }
  if (!chosen) return [];

  // Column by column, each column top to bottom; items with equal positions keep their order. Pages
  // usually list their cells in that order already, and then the sort is skipped.
  const count = chosen.length;
  const cols = new Array(count);
  const rows = new Array(count);
  let inOrder = true;
  for (let i = 0; i < count; i++) {
    cols[i] = parseNumber(chosen[i].x, i);
    rows[i] = parseNumber(chosen[i].y, 0);
    if (i > 0 && (cols[i] < cols[i - 1] || (cols[i] === cols[i - 1] && rows[i] < rows[i - 1]))) inOrder = false;
  }
  let sorted = chosen;
  if (!inOrder) {
    const order = chosen.map(function (item, i) { return i; });
    order.sort(function (a, b) {
      if (cols[a] !== cols[b]) return cols[a] < cols[b] ? -1 : 1;
      if (rows[a] !== rows[b]) return rows[a] < rows[b] ? -1 : 1;
      return a - b;
    });
    sorted = order.map(function (i) { return chosen[i]; });
  }
  return sorted.filter(function (item) { return item.text === 'P' || item.text === 'B'; });
})()
