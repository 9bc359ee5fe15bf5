// The karaoke page bridge: runs at document start in the video site's top-level
// documents. It reports the player's state to the Zorva window ten times a second,
// answers searches, keeps the window's page styling, holds a song while its score
// shows, and shows score remarks over the player. The window prepends the constant
// ZORVA_PAGE_TAP; on this platform it is false and the page's sound is never tapped.
(function () {
  'use strict';
  if (window.top !== window || window.__zorvaBridge) return;
  window.__zorvaBridge = true;

  var PAGE_ID = Math.random().toString(36).slice(2);
  var styleEl = null;
  var playerOnly = false;
  var song = null;
  var holdId = '';
  var fitted = false, fitW = 0, fitH = 0;
  var tapError = '';
  var tapMethod = '';

  function emit(name, payload) {
    try {
      if (window.__JUCE__ && window.__JUCE__.backend && window.__JUCE__.backend.emitEvent)
        window.__JUCE__.backend.emitEvent(name, payload);
    } catch (e) {}
  }

  function storageGet(key) {
    try { return window.localStorage.getItem(key); } catch (e) { return null; }
  }
  function storageSet(key, value) {
    try { window.localStorage.setItem(key, value); } catch (e) {}
  }

  function applyCss(text) {
    if (!styleEl) {
      styleEl = document.createElement('style');
      styleEl.id = 'zorva-css';
    }
    styleEl.textContent = text;
    if (!styleEl.isConnected) (document.head || document.documentElement).appendChild(styleEl);
  }

  var storedCss = storageGet('zorva.css');
  if (storedCss) applyCss(storedCss);
  playerOnly = storageGet('zorva.playerOnly') === '1';

  function firstVideo() { return document.querySelector('video'); }
  function player() { return document.querySelector('#movie_player'); }

  var ctx = null;
  function resumeAudio() {
    try { if (ctx && ctx.state !== 'running') ctx.resume(); } catch (e) {}
  }
  document.addEventListener('pointerdown', resumeAudio, true);
  document.addEventListener('keydown', resumeAudio, true);

  // The page tap stays off while ZORVA_PAGE_TAP is false.
  function offerToTap(video) {
    if (typeof ZORVA_PAGE_TAP === 'undefined' || !ZORVA_PAGE_TAP || !video) return;
    tapError = 'page tap not built';
  }

  function fit() {
    var on = playerOnly && location.pathname === '/watch';
    var root = document.documentElement;
    if (root) root.classList.toggle('zorva-player-only', on);
    if (on !== fitted || (on && (window.innerWidth !== fitW || window.innerHeight !== fitH))) {
      fitted = on;
      fitW = window.innerWidth;
      fitH = window.innerHeight;
      try { window.dispatchEvent(new Event('resize')); } catch (e) {}
    }
  }

  function cleanTitle(t) {
    t = String(t || '');
    t = t.replace(/^\(\d+\)\s/, '');
    t = t.replace(/ - YouTube$/, '');
    return t;
  }

  function queryV() {
    try { return new URLSearchParams(location.search).get('v') || ''; } catch (e) { return ''; }
  }

  function tick() {
    var video = firstVideo();
    if (video) offerToTap(video);
    resumeAudio();
    if (styleEl && !styleEl.isConnected) (document.head || document.documentElement).appendChild(styleEl);
    fit();

    var ad = !!document.querySelector('#movie_player.ad-showing');
    var p = player();
    var data = null;
    try { if (p && typeof p.getVideoData === 'function') data = p.getVideoData(); } catch (e) { data = null; }
    var v = queryV();

    if (holdId) {
      var cancel = document.querySelector('.ytp-autonav-endscreen-upnext-cancel-button');
      if (cancel) { try { cancel.click(); } catch (e) {} }
      if (location.pathname === '/watch' && data && data.video_id && data.video_id !== holdId
          && p && typeof p.cueVideoById === 'function') {
        try { p.cueVideoById(holdId); } catch (e) {}
        try { history.replaceState(history.state, '', '/watch?v=' + encodeURIComponent(holdId)); } catch (e) {}
        return;
      }
    }

    if (location.pathname === '/watch') {
      if (data && data.video_id && !ad)
        song = { videoId: String(data.video_id), title: String(data.title || ''), channel: String(data.author || '') };
    } else {
      song = null;
    }

    var channel = '';
    if (song && song.channel) channel = song.channel;
    else {
      var c = document.querySelector('ytd-watch-metadata ytd-channel-name a, #owner #channel-name a');
      if (c) channel = (c.textContent || '').trim();
    }
    var dur = video ? video.duration : 0;
    emit('zorvaState', {
      page: PAGE_ID,
      path: location.pathname,
      videoId: song ? song.videoId : v,
      title: song && song.title ? song.title : cleanTitle(document.title),
      t: video ? video.currentTime : 0,
      dur: isFinite(dur) ? dur : 0,
      playing: !!(video && !video.paused && !video.ended),
      ended: !!(video && video.ended),
      channel: channel,
      ad: ad,
      tap: (typeof ZORVA_PAGE_TAP !== 'undefined' && ZORVA_PAGE_TAP) ? (ctx ? ctx.state : 'none') : 'off',
      tapMethod: tapMethod,
      error: tapError
    });
  }

  function seconds(text) {
    if (!text) return 0;
    return String(text).split(':').reduce(function (acc, part) {
      var n = parseInt(part, 10);
      return acc * 60 + (isNaN(n) ? 0 : n);
    }, 0);
  }

  function firstRun(o) {
    return o && o.runs && o.runs[0] && o.runs[0].text ? String(o.runs[0].text) : '';
  }

  function search(query, reqId) {
    var items = [];
    var seen = {};
    function walk(node) {
      if (items.length >= 40 || node === null || typeof node !== 'object') return;
      var r = node.videoRenderer;
      if (r && r.videoId && !seen[r.videoId]) {
        seen[r.videoId] = true;
        items.push({
          videoId: String(r.videoId),
          title: firstRun(r.title),
          channel: firstRun(r.ownerText),
          dur: seconds(r.lengthText && r.lengthText.simpleText)
        });
      }
      for (var key in node) {
        if (items.length >= 40) return;
        if (Object.prototype.hasOwnProperty.call(node, key)) walk(node[key]);
      }
    }
    fetch('/results?search_query=' + encodeURIComponent(query), { credentials: 'include' })
      .then(function (r) { return r.text(); })
      .then(function (html) {
        var marker = 'var ytInitialData = ';
        var start = html.indexOf(marker);
        var end = start < 0 ? -1 : html.indexOf(';</script>', start);
        if (start < 0 || end < 0) throw new Error('no ytInitialData');
        walk(JSON.parse(html.slice(start + marker.length, end)));
        emit('zorvaSearch', { reqId: reqId, items: items });
      })
      .catch(function (e) {
        emit('zorvaSearch', { reqId: reqId, items: items, error: String(e && e.message ? e.message : e) });
      });
  }

  window.__zorva = {
    search: search,
    setOptions: function (o) {
      playerOnly = !!(o && o.playerOnly);
      storageSet('zorva.playerOnly', playerOnly ? '1' : '0');
      fit();
    },
    play: function (id) {
      var p = player();
      if (location.pathname === '/watch' && p && typeof p.loadVideoById === 'function') {
        p.loadVideoById(id);
        try { history.replaceState(history.state, '', '/watch?v=' + encodeURIComponent(id)); } catch (e) {}
        return true;
      }
      location.href = '/watch?v=' + encodeURIComponent(id);
      return false;
    },
    seek: function (t) { var v = firstVideo(); if (v) v.currentTime = t; },
    togglePlay: function () { var v = firstVideo(); if (v) { if (v.paused) v.play(); else v.pause(); } },
    holdSong: function (id) { holdId = id ? String(id) : ''; },
    restart: function () { var v = firstVideo(); if (v) { v.currentTime = 0; v.play(); } },
    setCss: function (text) { applyCss(String(text)); storageSet('zorva.css', String(text)); }
  };

  var SHOUT = {
    perfect: ['#fbbf24', '#1f1300'], good: ['#34d399', '#022c1c'], ok: ['#38bdf8', '#04223a'],
    miss: ['#f43f5e', '#ffffff'], combo: ['#fb923c', '#2a1000'], high: ['#a78bfa', '#1b0b3a'],
    challenge: ['#fde68a', '#2a1700']
  };

  function layer() {
    var host = player() || document.body;
    if (!host) return null;
    var el = document.getElementById('zorva-score');
    if (!el) {
      el = document.createElement('div');
      el.id = 'zorva-score';
      var col = document.createElement('div');
      col.id = 'zorva-shouts';
      col.style.cssText = 'position:absolute;top:20%;left:50%;transform:translateX(-50%);display:flex;flex-direction:column;'
        + 'align-items:center;gap:8px;max-width:80%;width:max-content;text-align:center;';
      el.appendChild(col);
    }
    el.style.cssText = 'position:' + (host === document.body ? 'fixed' : 'absolute') + ';inset:0;pointer-events:none;'
      + 'z-index:2147483001;overflow:hidden;font-family:"Be Vietnam Pro",system-ui,-apple-system,"Segoe UI",sans-serif;';
    if (el.parentNode !== host) host.appendChild(el);
    return el;
  }

  function fontSize(host) {
    var w = (host && host.clientWidth) || window.innerWidth;
    return Math.max(13, Math.min(24, w / 40));
  }

  window.__zorvaScore = {
    shout: function (kind, label, text, ms) {
      var el = layer();
      if (!el) return;
      var host = el.parentNode;
      var col = document.getElementById('zorva-shouts');
      var colours = SHOUT[kind] || SHOUT.ok;
      var bubble = document.createElement('div');
      bubble.style.cssText = 'font-size:' + fontSize(host) + 'px;font-weight:800;color:#fff;padding:7px 14px;border-radius:12px;'
        + 'background:rgba(10,14,22,.7);border:1px solid rgba(255,255,255,.18);display:flex;gap:10px;align-items:center;'
        + 'justify-content:center;box-shadow:0 6px 18px rgba(0,0,0,.35);';
      var pill = document.createElement('span');
      pill.textContent = String(label == null ? '' : label);
      pill.style.cssText = 'font-size:.72em;font-weight:800;letter-spacing:.08em;text-transform:uppercase;padding:2px 7px;'
        + 'border-radius:6px;white-space:nowrap;background:' + colours[0] + ';color:' + colours[1] + ';';
      bubble.appendChild(pill);
      var wide = ((host && host.clientWidth) || window.innerWidth) >= 560;
      if (wide && text) {
        var span = document.createElement('span');
        span.textContent = String(text);
        bubble.appendChild(span);
      }
      col.appendChild(bubble);
      while (col.children.length > 2) col.removeChild(col.firstChild);
      var duration = ms ? ms : 4000;
      try {
        var a = bubble.animate([
          { opacity: 0, transform: 'translateY(10px) scale(.9)', offset: 0 },
          { opacity: 1, transform: 'none', offset: 0.07 },
          { opacity: 1, transform: 'none', offset: 0.85 },
          { opacity: 0, transform: 'translateY(-8px)', offset: 1 }
        ], { duration: duration, easing: 'ease', fill: 'forwards' });
        a.onfinish = function () { if (bubble.parentNode) bubble.parentNode.removeChild(bubble); };
      } catch (e) {
        setTimeout(function () { if (bubble.parentNode) bubble.parentNode.removeChild(bubble); }, duration);
      }
    },
    flash: function (text) {
      var el = layer();
      if (!el) return;
      var white = document.createElement('div');
      white.style.cssText = 'position:absolute;inset:0;background:#fff;opacity:.5;';
      el.appendChild(white);
      var note = document.createElement('div');
      note.textContent = String(text == null ? '' : text);
      note.style.cssText = 'position:absolute;left:14px;top:14px;font-weight:700;color:#fff;padding:6px 12px;border-radius:10px;'
        + 'background:rgba(10,14,22,.7);font-size:' + Math.max(11, fontSize(el.parentNode) - 3) + 'px;';
      el.appendChild(note);
      function removeLater(node, anim, ms) {
        try { anim().onfinish = function () { if (node.parentNode) node.parentNode.removeChild(node); }; }
        catch (e) { setTimeout(function () { if (node.parentNode) node.parentNode.removeChild(node); }, ms); }
      }
      removeLater(white, function () { return white.animate([{ opacity: 0.5 }, { opacity: 0 }], { duration: 450, easing: 'ease-out', fill: 'forwards' }); }, 450);
      removeLater(note, function () {
        return note.animate([{ opacity: 0, offset: 0 }, { opacity: 1, offset: 0.1 }, { opacity: 1, offset: 0.8 }, { opacity: 0, offset: 1 }],
          { duration: 2200, fill: 'forwards' });
      }, 2200);
    },
    clear: function () {
      var el = document.getElementById('zorva-score');
      if (el && el.parentNode) el.parentNode.removeChild(el);
    }
  };

  setInterval(tick, 100);
})();
