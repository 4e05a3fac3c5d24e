// Keeps a page that Quorvel serves in step with the editor: new text replaces only what changed, the scroll
// position stays, a changed stylesheet is swapped in place. When Quorvel ends, the page stays as it is.
(() => {
  'use strict';
  if (window.__quorvelLive) return;
  window.__quorvelLive = true;

  const ours = (script) => script.getAttribute('src') === '/_live/live.js';
  const me = document.currentScript;
  let shown = Number(me && me.dataset.revision) || 0;
  let wanted = shown;
  let busy = false;

  // Across a reload or a move, the scroll position goes along in this tab's storage.
  const scrollKey = 'quorvel-scroll';
  const saved = sessionStorage.getItem(scrollKey);
  if (saved) {
    sessionStorage.removeItem(scrollKey);
    const [x, y] = JSON.parse(saved);
    const restore = () => window.scrollTo(x, y);
    if (document.readyState === 'complete') restore();
    else window.addEventListener('load', restore, { once: true });
  }
  const keepScrollAnd = (go) => {
    sessionStorage.setItem(scrollKey, JSON.stringify([window.scrollX, window.scrollY]));
    go();
  };

  // The page's own scripts ran once, on load; a change to them needs a real reload to run them again.
  const scriptsOf = (doc) =>
    Array.from(doc.scripts)
      .filter((s) => !ours(s))
      .map((s) => (s.hasAttribute('src') ? 'src ' + s.getAttribute('src') : s.text))
      .join('\u0000');

  const syncAttributes = (old, neu) => {
    for (const a of Array.from(old.attributes)) {
      if (!neu.hasAttributeNS(a.namespaceURI, a.localName)) old.removeAttributeNS(a.namespaceURI, a.localName);
    }
    for (const a of Array.from(neu.attributes)) {
      if (old.getAttributeNS(a.namespaceURI, a.localName) !== a.value) old.setAttributeNS(a.namespaceURI, a.name, a.value);
    }
  };

  // Makes old's subtree equal to neu's, keeping every node that did not change: pictures and stylesheets
  // stay loaded, so nothing flashes.
  const morph = (old, neu) => {
    syncAttributes(old, neu);
    let o = old.firstChild;
    for (const n of Array.from(neu.childNodes)) {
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
      old.insertBefore(document.adoptNode(n), o);
    }
    while (o) {
      const next = o.nextSibling;
      old.removeChild(o);
      o = next;
    }
  };

  const update = async () => {
    if (busy) return;
    busy = true;
    try {
      while (wanted > shown) {
        const response = await fetch(location.pathname, { cache: 'no-store', credentials: 'same-origin' });
        if (!response.ok) return;
        const revision = Number(response.headers.get('Quorvel-Revision')) || wanted;
        // The page's bytes are in its own encoding, which text() would ignore.
        const type = /charset=([^;]+)/i.exec(response.headers.get('Content-Type') || '');
        const charset = type ? type[1].trim().toLowerCase() : 'utf-8';
        const bytes = await response.arrayBuffer();
        if (revision <= shown) break;
        if (charset !== document.characterSet.toLowerCase()) {
          keepScrollAnd(() => location.reload());
          return;
        }
        const text = new TextDecoder(charset).decode(bytes);
        const doc = new DOMParser().parseFromString(text, 'text/html');
        if (scriptsOf(doc) !== scriptsOf(document)) {
          keepScrollAnd(() => location.reload());
          return;
        }
        const x = window.scrollX;
        const y = window.scrollY;
        morph(document.documentElement, doc.documentElement);
        window.scrollTo(x, y);
        shown = revision;
      }
    } catch (e) {
      // Quorvel has gone or the tab is closing: the page stays as it is.
    } finally {
      busy = false;
    }
  };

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

  // The live channel: "page REVISION", "move PATH" (where the page is, said first on every channel) and
  // "file PATH". A WebSocket, since a browser's six connections to one host would leave a seventh tab blank.
  let retry = 1000;
  const listen = () => {
    const channel = new WebSocket('ws://' + location.host + '/_live/socket');
    channel.addEventListener('open', () => {
      retry = 1000;
    });
    channel.addEventListener('message', (e) => {
      const text = String(e.data);
      const space = text.indexOf(' ');
      const kind = text.slice(0, space);
      const data = text.slice(space + 1);
      if (kind === 'page') {
        wanted = Math.max(wanted, Number(data));
        update();
      } else if (kind === 'move' && data !== location.pathname) {
        keepScrollAnd(() => location.replace(location.origin + data));
      } else if (kind === 'file') {
        fileChanged(data);
      }
    });
    // Dropped for falling behind, or Quorvel has gone: tried again, less often while nobody answers.
    channel.addEventListener('close', () => {
      setTimeout(listen, retry);
      retry = Math.min(retry * 2, 30000);
    });
  };
  listen();
})();
