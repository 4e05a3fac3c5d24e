// Keeps a page that Quorvel serves in step with the editor: an edit changes only what it changed in the text,
// so whatever the page's own scripts made stays; the scroll position stays; a changed stylesheet is swapped
// in place. The element that holds Quorvel's caret is outlined, and a Ctrl+click sends Quorvel's caret to the
// code of what was clicked. When Quorvel ends, the page stays as it is.
(() => {
  'use strict';
  if (window.__quorvelLive) return;

  // Quorvel writes this script's tag into the page with every address it uses (each begins with the run's
  // key): its own, the live channel's and the Ctrl+click's, and the revision the page was served at.
  const me = document.currentScript;
  const script = me && me.getAttribute('src');
  const addresses = me && { channel: me.dataset.channel, show: me.dataset.show };
  if (!script || !addresses.channel || !addresses.show) return;

  // A revision, an offset or a length as a message or a header gives it: a whole number, or null.
  const count = (text) => (typeof text === 'string' && /^[0-9]{1,15}$/.test(text) ? Number(text) : null);
  const loaded = count(me.dataset.revision) ?? 0;
  let shown = loaded;
  let wanted = shown;
  let busy = false;
  let source = null; // the page's text as last parsed (see below), or null until this tab has looked
  // The revision this tab shows once it has looked at the page and is not busy, else null: what a test of
  // the live preview waits for.
  const sign = {
    get shown() {
      return source && !busy ? shown : null;
    },
  };
  Object.defineProperty(window, '__quorvelLive', { value: Object.freeze(sign) });

  // The outline's host: the one node of ours in the page, added only while it shows.
  const host = document.createElement('quorvel-outline');
  // The Ctrl+click's sender: added at the first Ctrl+click, and there from then on.
  const sender = document.createElement('quorvel-click');
  const ours = (node) =>
    node === host ||
    node === sender ||
    (node.nodeType === Node.ELEMENT_NODE && node.localName === 'script' && node.getAttribute('src') === script);

  // Across a reload or a move, the scroll position goes along in this tab's storage.
  const scrollKey = 'quorvel-scroll';
  // The page's own scripts share the storage, and may have written anything there.
  const saved = (() => {
    try {
      const value = JSON.parse(sessionStorage.getItem(scrollKey));
      return Array.isArray(value) && value.length === 2 && value.every(Number.isFinite) ? value : null;
    } catch (e) {
      return null;
    }
  })();
  if (saved) {
    sessionStorage.removeItem(scrollKey);
    const [x, y] = saved;
    const restore = () => window.scrollTo(x, y);
    if (document.readyState === 'complete') restore();
    else window.addEventListener('load', restore, { once: true });
  }
  const keepScrollAnd = (go) => {
    try {
      sessionStorage.setItem(scrollKey, JSON.stringify([window.scrollX, window.scrollY]));
    } catch (e) {
      // The page's scripts filled the storage: the position is lost, not the reload.
    }
    go();
  };

  // ---- The source's tree and the live nodes it became ----

  // The page's text as last parsed (DOMParser runs no scripts, `source` above), kept equal to the text by
  // each edit, and for each of its nodes the live node it became; a live node no source node leads to was
  // made by a script. All of it is let go at once when an edit fails, and made anew from the page.
  let live = new WeakMap(); // source node -> live node
  let origin = new WeakMap(); // live node -> source node
  let hosts = new WeakMap(); // a template's content -> the template

  const inside = (node) => (node.localName === 'template' && node.content ? node.content : node);
  const kids = (node) => {
    const parent = inside(node);
    if (parent !== node) hosts.set(parent, node);
    return Array.from(parent.childNodes).filter((n) => !ours(n));
  };
  const link = (from, to) => {
    live.set(from, to);
    origin.set(to, from);
  };
  // Both trees alike node for node (a node and its copy): every pair linked.
  const linkAll = (from, to) => {
    link(from, to);
    const a = kids(from);
    const b = kids(to);
    for (let i = 0; i < a.length && i < b.length; ++i) linkAll(a[i], b[i]);
  };
  const alike = (a, b) =>
    a.nodeType === b.nodeType &&
    a.nodeName === b.nodeName &&
    (a.nodeType !== Node.ELEMENT_NODE || a.getAttribute('id') === b.getAttribute('id'));

  // The first parse against the live page: each source node takes the next live node like it; the live
  // nodes passed over were made by scripts, and a source node with no live match was removed by one.
  const match = (from, to) => {
    link(from, to);
    const theirs = kids(to);
    let j = 0;
    for (const child of kids(from)) {
      let k = j;
      while (k < theirs.length && !alike(child, theirs[k])) ++k;
      if (k === theirs.length) continue;
      match(child, theirs[k]);
      j = k + 1;
    }
  };

  const syncAttributes = (old, neu, target) => {
    for (const a of Array.from(old.attributes)) {
      if (!neu.hasAttributeNS(a.namespaceURI, a.localName)) target.removeAttributeNS(a.namespaceURI, a.localName);
    }
    for (const a of Array.from(neu.attributes)) {
      if (old.getAttributeNS(a.namespaceURI, a.localName) !== a.value) target.setAttributeNS(a.namespaceURI, a.name, a.value);
    }
  };

  // Makes the source's node old equal to the new parse's neu, and does the same to the live nodes they lead
  // to. Only nodes the edit changed are touched: equal children at either end are passed over whole.
  const change = (old, neu) => {
    const target = live.get(old);
    if (old.nodeType !== Node.ELEMENT_NODE) {
      if (old.nodeValue === neu.nodeValue) return;
      if (target) target.nodeValue = neu.nodeValue;
      old.nodeValue = neu.nodeValue;
      return;
    }
    if (target) syncAttributes(old, neu, target);
    syncAttributes(old, neu, old);
    const olds = kids(old);
    const news = kids(neu);
    let a = 0;
    while (a < olds.length && a < news.length && olds[a].isEqualNode(news[a])) ++a;
    let b = 0;
    while (b < olds.length - a && b < news.length - a && olds[olds.length - 1 - b].isEqualNode(news[news.length - 1 - b])) ++b;
    let i = a;
    const end = olds.length - b;
    for (let j = a; j < news.length - b; ++j) {
      const n = news[j];
      if (i < end && olds[i].nodeType === n.nodeType && olds[i].nodeName === n.nodeName) {
        change(olds[i++], n);
        continue;
      }
      // A node further on that is still there as it was: the ones up to it went.
      let k = i;
      while (k < end && !olds[k].isEqualNode(n)) ++k;
      if (k < end) {
        for (; i < k; ++i) remove(olds[i]);
        ++i;
        continue;
      }
      const copy = document.importNode(n, true);
      inside(old).insertBefore(n, i < olds.length ? olds[i] : null); // into the source, out of the new parse
      linkAll(n, copy);
      if (target) putLive(n, copy, inside(target));
    }
    for (; i < end; ++i) remove(olds[i]);
  };
  const remove = (old) => {
    const target = live.get(old);
    if (target && target.parentNode) target.remove();
    old.remove();
  };
  // A new live node goes after the live node of the nearest earlier source sibling still in place, else
  // before the nearest later one's.
  const putLive = (from, copy, into) => {
    for (let n = from.previousSibling; n; n = n.previousSibling) {
      const at = live.get(n);
      if (at && at.parentNode === into) return at.after(copy);
    }
    for (let n = from.nextSibling; n; n = n.nextSibling) {
      const at = live.get(n);
      if (at && at.parentNode === into) return at.before(copy);
    }
    into.append(copy);
  };

  // Makes old's subtree equal to neu's, keeping every node that is equal already.
  const morph = (old, neu) => {
    syncAttributes(old, neu, old);
    let o = old.firstChild;
    for (const n of Array.from(neu.childNodes)) {
      while (o && ours(o)) o = o.nextSibling;
      if (ours(n)) continue;
      if (o && o.isEqualNode(n)) {
        o = o.nextSibling;
        continue;
      }
      if (o && o.nodeType === n.nodeType && o.nodeName === n.nodeName) {
        if (o.nodeType === Node.ELEMENT_NODE) morph(o, n);
        else o.nodeValue = n.nodeValue;
        o = o.nextSibling;
        continue;
      }
      old.insertBefore(document.importNode(n, true), o);
    }
    while (o) {
      const next = o.nextSibling;
      if (!ours(o)) o.remove();
      o = next;
    }
  };

  // The page's own scripts ran once, on load; a change to them needs a real reload to run them again.
  const scriptsOf = (doc) =>
    Array.from(doc.scripts)
      .filter((s) => !ours(s))
      .map((s) => (s.hasAttribute('src') ? 'src ' + s.getAttribute('src') : s.text))
      .join('\u0000');

  // The page's text as the live channel last gave it (a page up to 1 MB: whole when the channel opens, then
  // each edit as a splice of its bytes), or null when the page is to be fetched.
  let held = null; // { revision, charset, bytes }
  const heldEdit = ({ revision, base, at, removed, bytes: inserted }) => {
    if (!held || held.revision !== base || revision <= base || at + removed > held.bytes.length) {
      held = null; // out of step: the page is fetched instead
      return;
    }
    const old = held.bytes;
    const bytes = new Uint8Array(old.length - removed + inserted.length);
    bytes.set(old.subarray(0, at));
    bytes.set(inserted, at);
    bytes.set(old.subarray(at + removed), at + inserted.length);
    held = { revision, charset: held.charset, bytes };
  };
  // Everything this tab knows of the page's text is let go: the next look fetches it whole and makes the
  // page equal to it, as at the first look.
  const forget = () => {
    source = null;
    held = null;
    live = new WeakMap();
    origin = new WeakMap();
    hosts = new WeakMap();
  };

  const update = async () => {
    if (busy) return;
    busy = true;
    let again = false;
    try {
      while (!source || wanted > shown) {
        let revision, charset, bytes;
        if (held && held.revision >= wanted) {
          ({ revision, charset, bytes } = held);
        } else {
          const response = await fetch(location.pathname, { cache: 'no-store', credentials: 'same-origin' });
          if (!response.ok) return;
          revision = count(response.headers.get('Quorvel-Revision')) || wanted;
          // The page's bytes are in its own encoding, which text() would ignore.
          const type = /charset=([^;]+)/i.exec(response.headers.get('Content-Type') || '');
          charset = type ? type[1].trim().toLowerCase() : 'utf-8';
          bytes = await response.arrayBuffer();
        }
        if (source && revision <= shown) break;
        if (charset !== document.characterSet.toLowerCase()) {
          keepScrollAnd(() => location.reload());
          return;
        }
        const doc = new DOMParser().parseFromString(new TextDecoder(charset).decode(bytes), 'text/html');
        if (!source) {
          // The text changed since this tab loaded it: this once, the page is made equal to the new text.
          if (revision !== loaded) {
            if (scriptsOf(doc) !== scriptsOf(document)) {
              keepScrollAnd(() => location.reload());
              return;
            }
            morph(document.documentElement, doc.documentElement);
          }
          match(doc.documentElement, document.documentElement);
          source = doc;
        } else {
          if (scriptsOf(doc) !== scriptsOf(source)) {
            keepScrollAnd(() => location.reload());
            return;
          }
          const x = window.scrollX;
          const y = window.scrollY;
          change(source.documentElement, doc.documentElement);
          window.scrollTo(x, y);
        }
        shown = Math.max(shown, revision);
        wanted = Math.max(wanted, shown);
        outline(false);
      }
    } catch (e) {
      // An edit that failed part way left the parsed text, and maybe the page, half changed: nothing is
      // built on that; the page is fetched afresh, once. A look that fails too (Quorvel has gone, or the
      // tab is closing) leaves the page as it is, until the channel says more.
      again = source !== null;
      forget();
    } finally {
      busy = false;
    }
    if (again) updateSoon();
  };
  // Edits that arrive together are applied as one.
  let soon = false;
  const updateSoon = () => {
    if (soon) return;
    soon = true;
    setTimeout(() => {
      soon = false;
      update();
    }, 0);
  };

  // ---- Paths: elements as Quorvel names them ----

  const elementKids = (node) => kids(node).filter((n) => n.nodeType === Node.ELEMENT_NODE);
  const atPath = (path) => {
    let node = source && source.documentElement;
    for (const step of path) node = node && elementKids(node)[step];
    return node || null;
  };
  const parentOf = (node) => node.parentNode && (hosts.get(node.parentNode) || node.parentNode);
  const pathOf = (element) => {
    const path = [];
    for (let node = element; node && node !== source.documentElement; node = parentOf(node)) {
      const parent = parentOf(node);
      if (!parent) return null;
      path.unshift(elementKids(parent).indexOf(node));
    }
    return path;
  };
  // The source node a live node came from, or nothing for a node a script made.
  const sourceOf = (node) => {
    const from = origin.get(node);
    return from && live.get(from) === node ? from : null;
  };

  // ---- The caret's element, outlined ----

  let caret = null; // its path, or null
  let shadow = null;
  let box = null;
  let label = null;
  const drawOn = () => {
    if (shadow) return;
    shadow = host.attachShadow({ mode: 'closed' });
    shadow.innerHTML =
      '<style>' +
      ':host { all: initial !important; position: fixed !important; inset: 0 !important; pointer-events: none !important;' +
      ' z-index: 2147483647 !important; display: block !important; contain: strict !important; }' +
      '.box { position: fixed; box-sizing: border-box; border: 2px solid #1a73e8; background: rgba(26, 115, 232, 0.12); }' +
      '.label { position: fixed; font: 12px/1.5 monospace; color: #fff; background: #1a73e8; padding: 0 6px;' +
      ' border-radius: 3px; white-space: nowrap; }' +
      '</style><div class="box"></div><div class="label"></div>';
    box = shadow.querySelector('.box');
    label = shadow.querySelector('.label');
  };
  const hide = () => host.remove();
  const describe = (element, rect) =>
    element.localName +
    (element.id ? '#' + element.id : '') +
    Array.from(element.classList, (c) => '.' + c).join('') +
    ' ' +
    Math.round(rect.width) +
    ' \u00d7 ' +
    Math.round(rect.height);
  // The live element the caret's path leads to: where a script removed it, its nearest ancestor still shown.
  const caretElement = () => {
    for (let node = caret && atPath(caret); node; node = parentOf(node)) {
      const target = live.get(node);
      if (target && target.isConnected && target.nodeType === Node.ELEMENT_NODE) return target;
    }
    return null;
  };
  const outline = (scroll) => {
    const element = caret && caretElement();
    if (!element) return hide();
    let rect = element.getBoundingClientRect();
    if (scroll && (rect.bottom < 0 || rect.top > innerHeight || rect.right < 0 || rect.left > innerWidth)) {
      element.scrollIntoView({ block: 'center', inline: 'nearest' });
      rect = element.getBoundingClientRect();
    }
    drawOn();
    Object.assign(box.style, { left: rect.left + 'px', top: rect.top + 'px', width: rect.width + 'px', height: rect.height + 'px' });
    label.textContent = describe(element, rect);
    // Above the element where the space between it and what shows above it takes the label, else inside
    // its box at the top, as inspectors do: never over the line above.
    const inside = roomAbove(element, rect) < labelSpace;
    Object.assign(label.style, {
      left: Math.max(0, rect.left) + (inside ? 2 : 0) + 'px',
      top: (inside ? Math.max(0, rect.top) + 2 : rect.top - labelSpace) + 'px',
    });
    if (host.parentNode !== document.documentElement) document.documentElement.append(host);
  };
  const labelSpace = 22; // the label's 18 pixels and a gap
  // The space between element and the nearest thing drawn above it: the bottom of the nearest earlier
  // sibling with a box (of it or of an ancestor), else the window's top.
  const roomAbove = (element, rect) => {
    for (let node = element; node && node !== document.documentElement; node = node.parentNode) {
      for (let n = node.previousSibling; n; n = n.previousSibling) {
        if (ours(n)) continue;
        let box = null;
        if (n.nodeType === Node.ELEMENT_NODE) box = n.getBoundingClientRect();
        else if (n.nodeType === Node.TEXT_NODE && n.data.trim()) {
          const range = document.createRange();
          range.selectNodeContents(n);
          box = range.getBoundingClientRect();
        }
        if (box && (box.width || box.height)) return rect.top - Math.max(0, box.bottom);
      }
    }
    return rect.top;
  };
  const follow = () => caret && outline(false);
  window.addEventListener('scroll', follow, { passive: true, capture: true });
  window.addEventListener('resize', follow, { passive: true });

  // ---- Ctrl+click: the caret to the code ----

  const place = (event) => {
    if (!source) return null;
    const hit =
      (document.caretPositionFromPoint &&
        ((p) => p && { node: p.offsetNode, offset: p.offset })(document.caretPositionFromPoint(event.clientX, event.clientY))) ||
      (document.caretRangeFromPoint &&
        ((r) => r && { node: r.startContainer, offset: r.startOffset })(document.caretRangeFromPoint(event.clientX, event.clientY)));
    const query = new URLSearchParams();
    const text = hit && hit.node.nodeType === Node.TEXT_NODE && event.target.contains(hit.node) ? sourceOf(hit.node) : null;
    let node = text ? text.parentNode : null;
    if (text) {
      const texts = kids(parentOf(text)).filter((n) => n.nodeType === Node.TEXT_NODE || n.nodeType === Node.CDATA_SECTION_NODE);
      query.set('text', String(texts.indexOf(text)));
      query.set('offset', String(hit.offset));
      node = parentOf(text);
    } else {
      // A node a script made leads to its nearest ancestor with a source.
      for (let at = event.target; at && !node; at = at.parentNode) node = sourceOf(at);
    }
    const path = node && node.nodeType === Node.ELEMENT_NODE ? pathOf(node) : null;
    if (!path) return null;
    query.set('path', path.join('.'));
    query.set('revision', String(shown));
    return query;
  };
  // Only the user's own Ctrl+click counts: one a script dispatched is the page's, and goes its way.
  const ctrlOnly = (event) => event.isTrusted && event.ctrlKey && !event.altKey && !event.metaKey;
  // The place goes as a form submitted into a frame of the live script's own, where the page's scripts
  // cannot reach: a navigation at the user's click, which the browser marks as theirs (Sec-Fetch-User),
  // as it marks no fetch or navigation a script makes by itself. Quorvel answers "No Content", so the
  // frame stays as it was.
  let form = null;
  const sendPlace = (query) => {
    if (!form) {
      const root = sender.attachShadow({ mode: 'closed' });
      root.innerHTML =
        '<style>:host { display: none !important; }</style>' +
        '<iframe name="quorvel-click" src="about:blank"></iframe><form method="post" target="quorvel-click"></form>';
      form = root.querySelector('form');
    }
    if (sender.parentNode !== document.documentElement) document.documentElement.append(sender);
    form.action = addresses.show + '?' + query;
    form.submit();
  };
  // The page sees none of a Ctrl+click: no handler of its own, no link followed, no new tab.
  for (const type of ['pointerdown', 'mousedown', 'pointerup', 'mouseup', 'auxclick', 'dblclick']) {
    window.addEventListener(
      type,
      (event) => {
        if (!ctrlOnly(event)) return;
        event.preventDefault();
        event.stopImmediatePropagation();
      },
      { capture: true },
    );
  }
  window.addEventListener(
    'click',
    (event) => {
      if (!ctrlOnly(event)) return;
      event.preventDefault();
      event.stopImmediatePropagation();
      const query = place(event);
      if (query && (!navigator.userActivation || navigator.userActivation.isActive)) sendPlace(query);
    },
    { capture: true },
  );

  // ---- Files changed on disk ----

  const fileChanged = (path) => {
    const links = Array.from(document.querySelectorAll('link[rel~="stylesheet" i][href]')).filter(
      (link) => new URL(link.href).pathname === path,
    );
    if (!links.length) {
      keepScrollAnd(() => location.reload());
      return;
    }
    // The new sheet goes in beside the old one, which leaves once the new one has loaded.
    for (const link of links) {
      const fresh = link.cloneNode();
      const url = new URL(link.href);
      url.searchParams.set('quorvel', String(Date.now()));
      fresh.href = url.href;
      fresh.addEventListener('load', () => link.remove(), { once: true });
      fresh.addEventListener('error', () => fresh.remove(), { once: true });
      link.after(fresh);
    }
  };

  // ---- The live channel ----

  // What Quorvel says on it, each kind as its LiveMessages.h names it: the fields after the kind, one space
  // apart, and whether bytes follow the line (a binary message). "move PATH" (where the page is, said first
  // on every channel), then the page: "text REVISION CHARSET" and its bytes, then "edit REVISION BASE AT
  // REMOVED" and the bytes put in; a page too large for that as "page REVISION", to be fetched. Also "file
  // PATH" and "caret PATH" (the element that holds Quorvel's caret, or "none"). The tab says nothing. A
  // WebSocket, since a browser's six connections to one host would leave a seventh tab blank.
  const path = (text) => (/^\/[!-~]*$/.test(text) ? text : null);
  const fieldRules = {
    path,
    revision: count,
    base: count,
    at: count,
    removed: count,
    charset: (text) => (/^[a-z0-9-]{1,40}$/i.test(text) ? text.toLowerCase() : null),
    // The caret's path: null for "none", undefined (refused) for anything but a path.
    caret: (text) => {
      if (text === 'none') return null;
      if (text === '') return [];
      return /^[0-9]{1,9}(\.[0-9]{1,9})*$/.test(text) ? text.split('.').map(Number) : undefined;
    },
  };
  const kinds = {
    move: { fields: ['path'] },
    text: { fields: ['revision', 'charset'], bytes: true },
    edit: { fields: ['revision', 'base', 'at', 'removed'], bytes: true },
    page: { fields: ['revision'] },
    file: { fields: ['path'] },
    caret: { fields: ['caret'] },
  };
  // A message as { kind, its fields by name, bytes }, each field checked; null for anything else.
  const read = (line, bytes) => {
    const [kind, ...values] = line.split(' ');
    const known = Object.prototype.hasOwnProperty.call(kinds, kind) ? kinds[kind] : null;
    if (!known || !known.bytes !== !bytes || values.length !== known.fields.length) return null;
    const message = { kind, bytes };
    for (let i = 0; i < values.length; ++i) {
      const name = known.fields[i];
      const value = fieldRules[name](values[i]);
      if (value === undefined || (value === null && name !== 'caret')) return null;
      message[name] = value;
    }
    return message;
  };

  const take = (message) => {
    if (!message) {
      held = null; // a message missed: the text this tab holds may be out of step
      return;
    }
    if (message.kind === 'text') {
      held = { revision: message.revision, charset: message.charset, bytes: message.bytes };
    } else if (message.kind === 'edit') {
      heldEdit(message);
    } else if (message.kind === 'page') {
      held = null;
      wanted = Math.max(wanted, message.revision);
      update();
      return;
    } else if (message.kind === 'move') {
      if (message.path !== location.pathname) keepScrollAnd(() => location.replace(location.origin + message.path));
      return;
    } else if (message.kind === 'file') {
      fileChanged(message.path);
      return;
    } else if (message.kind === 'caret') {
      caret = message.caret;
      outline(true);
      return;
    }
    wanted = Math.max(wanted, message.revision);
    updateSoon();
  };
  const binary = (data) => {
    const all = new Uint8Array(data);
    const end = all.indexOf(10);
    if (end < 0) return take(null);
    take(read(new TextDecoder().decode(all.subarray(0, end)), all.subarray(end + 1)));
  };

  let retry = 1000;
  const listen = () => {
    const channel = new WebSocket('ws://' + location.host + addresses.channel);
    channel.binaryType = 'arraybuffer';
    channel.addEventListener('open', () => {
      retry = 1000;
    });
    channel.addEventListener('message', (e) => {
      if (typeof e.data !== 'string') return binary(e.data);
      take(read(e.data, null));
    });
    // Dropped for falling behind, or Quorvel has gone: tried again, less often while nobody answers.
    channel.addEventListener('close', () => {
      setTimeout(listen, retry);
      retry = Math.min(retry * 2, 30000);
    });
  };
  listen(); // the channel's first words bring the text this tab shows, to compare edits with
})();
