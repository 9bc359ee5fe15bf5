// Zorva Studio score SDK, served at /zorva/score-sdk.js.
//
// A theme page includes <script src="/zorva/score-sdk.js"></script> and draws what
// arrives:
//   ZorvaScore.on("update", state => ...)      every state record (also at once when
//                                              registered after a state has arrived)
//   ZorvaScore.on("shout" | "challenge" | "result" | "resultClosed" | "song" | "flash", data => ...)
//   ZorvaScore.on("connect" | "disconnect", () => ...)
//   ZorvaScore.state                            the last state, null before the first
//   ZorvaScore.params                           the page's query parameters
//   ZorvaScore.gradeColors[grade]               { light, deep, text }
//   ZorvaScore.shoutColors[kind]                { bg, text }
//   ZorvaScore.drawTrail(canvas, state, { on, off, lane, width })
//   ZorvaScore.util                             small drawing helpers the built-in themes share
//
// Page options: ?demo=1 (made-up data, for previews), ?bg=green|blue|<hex> (page
// background), ?scale=<0.2..4> (zoom). Everything that comes from the stream is shown
// as text, never as markup: song titles and names come from outside.
(function () {
  "use strict";

  var handlers = {};
  var api = {
    state: null,
    params: {},
    gradeColors: {
      SSS: { light: "#fde68a", deep: "#f59e0b", text: "#2a1700" },
      SS: { light: "#fbcfe8", deep: "#f472b6", text: "#3b0420" },
      S: { light: "#99f6e4", deep: "#14b8a6", text: "#032a25" },
      A: { light: "#bae6fd", deep: "#38bdf8", text: "#03253c" },
      B: { light: "#e2e8f0", deep: "#94a3b8", text: "#0f172a" },
      C: { light: "#fecdd3", deep: "#fb7185", text: "#3f0410" }
    },
    shoutColors: {
      perfect: { bg: "#fbbf24", text: "#1f1300" },
      good: { bg: "#34d399", text: "#022c1c" },
      ok: { bg: "#38bdf8", text: "#04223a" },
      miss: { bg: "#f43f5e", text: "#ffffff" },
      combo: { bg: "#fb923c", text: "#2a1000" },
      high: { bg: "#a78bfa", text: "#1b0b3a" },
      challenge: { bg: "#fde68a", text: "#2a1700" }
    }
  };

  var EVENT_TYPES = ["shout", "challenge", "result", "resultClosed", "song", "flash"];

  function emit(type, data) {
    var list = handlers[type] || [];
    for (var i = 0; i < list.length; i++) {
      try { list[i](data); } catch (e) { console.error("ZorvaScore " + type + " handler:", e); }
    }
  }

  api.on = function (type, handler) {
    if (typeof handler !== "function") return api;
    (handlers[type] = handlers[type] || []).push(handler);
    if (type === "update" && api.state !== null) {
      try { handler(api.state); } catch (e) { console.error("ZorvaScore update handler:", e); }
    }
    return api;
  };

  function parse(text) {
    if (!text) return {};
    try {
      var v = JSON.parse(text);
      return v !== null && typeof v === "object" ? v : {};
    } catch (e) { return {}; }
  }

  function setState(state) {
    api.state = state || {};
    emit("update", api.state);
  }

  // ---- query parameters ------------------------------------------------------------
  try {
    new URLSearchParams(window.location.search).forEach(function (value, key) { api.params[key] = value; });
  } catch (e) { /* no parameters */ }

  function applyOptions() {
    var bg = api.params.bg;
    var colour = null;
    if (bg === "green") colour = "#00ff00";
    else if (bg === "blue") colour = "#0000ff";
    else if (typeof bg === "string" && /^#?[0-9a-fA-F]{3,8}$/.test(bg)) colour = bg.charAt(0) === "#" ? bg : "#" + bg;
    if (colour) {
      var style = document.createElement("style");
      style.textContent = "html,body{background:" + colour + " !important}";
      document.head.appendChild(style);
    }
    var scale = parseFloat(api.params.scale);
    if (isFinite(scale) && scale > 0.2 && scale < 4 && /^[0-9.]+$/.test(api.params.scale || "")) {
      document.body.style.zoom = String(scale);
    }
  }

  // ---- trail drawing ---------------------------------------------------------------
  api.drawTrail = function (canvas, state, options) {
    if (!canvas || !state) return;
    var o = options || {};
    var on = o.on || "#5eead4", off = o.off || "#fbbf24", lane = o.lane || "rgba(255,255,255,.10)";
    var lineWidth = o.width || 3;
    var w = canvas.clientWidth, h = canvas.clientHeight;
    if (!w || !h) return;
    var ratio = window.devicePixelRatio || 1;
    var bw = Math.round(w * ratio), bh = Math.round(h * ratio);
    if (canvas.width !== bw || canvas.height !== bh) { canvas.width = bw; canvas.height = bh; }
    var ctx = canvas.getContext("2d");
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);

    var trail = Array.isArray(state.trail) ? state.trail : [];
    var lanes = Array.isArray(state.lanes) ? state.lanes : [];
    var lo = Infinity, hi = -Infinity;
    for (var i = 0; i < trail.length; i++) {
      var v = +trail[i];
      if (v > 0) { lo = Math.min(lo, v); hi = Math.max(hi, v); }
    }
    if (!(lo < hi)) { lo = 57; hi = 69; }
    lo = Math.floor(lo) - 2;
    hi = Math.ceil(hi) + 2;
    if (hi - lo < 12) {
      var centre = (lo + hi) / 2;
      lo = centre - 6;
      hi = centre + 6;
    }
    var yOf = function (note) { return 3 + (hi - note) / (hi - lo) * (h - 6); };

    ctx.clearRect(0, 0, w, h);
    ctx.fillStyle = lane;
    for (var l = 0; l < lanes.length; l++) {
      var n = +lanes[l];
      if (n >= lo && n <= hi) ctx.fillRect(0, yOf(n) - 0.5, w, 1);
    }

    ctx.lineWidth = lineWidth;
    ctx.lineCap = "round";
    var step = trail.length > 1 ? w / (trail.length - 1) : 0;
    for (var p = 1; p < trail.length; p++) {
      var a = +trail[p - 1], b = +trail[p];
      if (!(a > 0 && b > 0)) continue;
      var target = Math.round(b);
      if (lanes.length) {
        var best = Infinity;
        for (var k = 0; k < lanes.length; k++) {
          if (Math.abs(lanes[k] - b) < Math.abs(best - b)) best = +lanes[k];
        }
        target = best;
      }
      ctx.strokeStyle = Math.abs(b - target) <= 0.3 ? on : off;
      ctx.beginPath();
      ctx.moveTo((p - 1) * step, yOf(a));
      ctx.lineTo(p * step, yOf(b));
      ctx.stroke();
    }
  };

  // ---- helpers for theme pages ----------------------------------------------------
  var util = {};

  // A new element with a class and text (always as text, never markup).
  util.el = function (tag, className, text, role) {
    var e = document.createElement(tag);
    if (className) e.className = className;
    if (role) e.setAttribute("data-role", role);
    if (text !== undefined && text !== null) e.textContent = String(text);
    return e;
  };

  util.text = function (element, value) {
    if (element) element.textContent = value === undefined || value === null ? "" : String(value);
  };

  util.gradeOf = function (grade) { return api.gradeColors[grade] ? grade : "C"; };

  // Counts a number up from 0 with a cubic ease-out; the final value is set once the
  // time is up, and again after 1300 ms in case animation frames are throttled.
  util.countUp = function (element, target, ms) {
    var end = Math.round(+target || 0);
    var started = null;
    var token = {};
    element._countUp = token;
    function frame(now) {
      if (element._countUp !== token) return;
      if (started === null) started = now;
      var t = Math.min(1, (now - started) / ms);
      element.textContent = String(Math.round(end * (1 - Math.pow(1 - t, 3))));
      if (t < 1) requestAnimationFrame(frame);
    }
    element.textContent = "0";
    requestAnimationFrame(frame);
    setTimeout(function () { if (element._countUp === token) element.textContent = String(end); }, 1300);
  };

  util.$ = function (selector, root) { return (root || document).querySelector(selector); };

  // Paints a grade badge: the grade's gradient from light to deep, its text colour on top.
  util.paintGrade = function (element, grade) {
    var c = api.gradeColors[util.gradeOf(grade)];
    util.text(element, grade);
    element.style.background = "linear-gradient(180deg," + c.light + "," + c.deep + ")";
    element.style.color = c.text;
  };

  // Remarks: at most two on screen, the oldest removed first; each lives for ms (4000
  // when missing) and is removed 100 ms after that. A remark is an element of the given
  // class holding the label (in the shout's colours) and the text.
  util.remarks = function (container, className) {
    return function (shout) {
      var ms = +shout.ms > 0 ? +shout.ms : 4000;
      var items = container.querySelectorAll("[data-role=remark]");
      for (var i = 0; i + 1 < items.length; i++) items[i].remove();
      var colours = api.shoutColors[shout.kind] || api.shoutColors.ok;
      var node = util.el("div", className, null, "remark");
      var label = util.el("span", "label", shout.label);
      label.style.background = colours.bg;
      label.style.color = colours.text;
      node.appendChild(label);
      node.appendChild(util.el("span", "text", shout.text));
      node.style.animationDuration = ms + "ms";
      container.appendChild(node);
      setTimeout(function () { node.remove(); }, ms + 100);
    };
  };

  // A challenge banner (an element with .label and .text children) shown for 7 s.
  util.banner = function (element) {
    var timer = null;
    return function (challenge) {
      util.text(util.$(".label", element), challenge.label);
      util.text(util.$(".text", element), challenge.text);
      element.hidden = false;
      clearTimeout(timer);
      timer = setTimeout(function () { element.hidden = true; }, 7000);
    };
  };

  // The result metrics in their order, leaving out those below 0.
  util.metrics = function (metrics) {
    var m = metrics || {};
    var names = [["pitch", {{js:pitch}}], ["melody", {{js:melody}}], ["stability", {{js:heldNotes}}],
                 ["expression", {{js:expression}}], ["coverage", {{js:coverage}}], ["timing", {{js:timing}}]];
    var out = [];
    for (var i = 0; i < names.length; i++) {
      var v = m[names[i][0]];
      if (typeof v === "number" && v >= 0) out.push({ key: names[i][0], label: names[i][1], value: Math.round(v) });
    }
    return out;
  };

  // The metrics as rows of name, bar and value; the bars fill 30 ms after they appear.
  util.metricBars = function (box, metrics) {
    box.textContent = "";
    var list = util.metrics(metrics);
    list.forEach(function (m) {
      var row = util.el("div", "metric", null, "metric");
      var bar = util.el("div", "bar"), fill = util.el("div", "fill");
      bar.appendChild(fill);
      row.appendChild(util.el("span", "name", m.label));
      row.appendChild(bar);
      row.appendChild(util.el("span", "value", m.value));
      box.appendChild(row);
      setTimeout(function () { fill.style.width = Math.max(0, Math.min(100, m.value)) + "%"; }, 30);
    });
    return list;
  };

  // The metrics as chips of name and value.
  util.metricChips = function (box, metrics, className) {
    box.textContent = "";
    util.metrics(metrics).forEach(function (m) {
      var chip = util.el("span", className, m.label, "metric");
      chip.appendChild(util.el("span", "value", m.value));
      box.appendChild(chip);
    });
  };

  util.scoreText = function (state) {
    return state && typeof state.score === "number" ? String(Math.round(state.score)) : "--";
  };

  api.util = util;

  // ---- demo mode ------------------------------------------------------------------
  function runDemo() {
    var minor = [9, 11, 0, 2, 4, 5, 7];
    var lanes = [];
    for (var n = 36; n <= 96; n++) if (minor.indexOf(n % 12) >= 0) lanes.push(n);
    var melody = [57, 60, 62, 64, 65, 64, 62, 60, 59, 57, 60, 64];
    var cycle = ["perfect", "good", "perfect", "ok", "good", "miss"];
    var points = { perfect: 96, good: 84, ok: 68, miss: 40 };
    var labels = { perfect: "HOÀN HẢO", good: "TỐT", ok: "ỔN", miss: "TRƯỢT", combo: "COMBO" };
    var texts = { perfect: "Chuẩn không cần chỉnh!", good: "Ngon lành!", ok: "Tạm tạm", miss: "Ối, lạc rồi!" };
    var record = { best: 94, holder: "Minh Anh" };
    var trail = [], t = 0, step = 0, shouts = 0, combo = 0, phrases = 0, sum = 0;
    var last = null, score = null;

    function gradeIndex(s) { return s >= 97 ? 5 : s >= 93 ? 4 : s >= 88 ? 3 : s >= 78 ? 2 : s >= 65 ? 1 : 0; }
    var gradeNames = ["C", "B", "A", "S", "SS", "SSS"];

    function tick() {
      t = (t + 0.066) % 225;
      step++;
      var inCycle = t % 3;
      var value = 0;
      if (inCycle < 2.6) {
        value = melody[Math.floor(t * 2) % melody.length] + 0.12 * Math.sin(t * 2 * Math.PI * 5.5);
        if (step % 20 === 7) value += 0.6;
      }
      trail.push(Math.round(value * 100) / 100);
      if (trail.length > 80) trail.shift();
      var g = score === null ? 0 : gradeIndex(score);
      setState({
        active: true, song: "Mưa Chiều Phố Cũ (Demo)", singer: "Bạn Hát Thử",
        score: score === null ? null : Math.round(score), grade: gradeNames[g], gradeIndex: g,
        combo: combo, phrases: phrases, key: "La thứ", trail: trail.slice(), lanes: lanes,
        last: last, record: record, t: Math.round(t * 10) / 10, dur: 225
      });
    }

    function shout() {
      var kind = cycle[shouts % cycle.length];
      shouts++;
      phrases++;
      sum += points[kind];
      score = sum / phrases;
      combo = kind === "perfect" || kind === "good" ? combo + 1 : 0;
      var shown = combo > 0 && combo % 5 === 0 ? "combo" : kind;
      var text = shown === "combo" ? combo + " câu liền, ai cản nổi?" : texts[kind];
      last = { kind: shown, label: labels[shown], text: text };
      emit("shout", { kind: shown, label: labels[shown], text: text, ms: 4000 });
      if (shouts % 14 === 0) {
        setTimeout(function () {
          var total = Math.round(score);
          var g = gradeIndex(total);
          emit("result", {
            total: total, grade: gradeNames[g], gradeIndex: g,
            remark: "Hạng " + gradeNames[g] + ", " + total + " điểm. Giai điệu đúng đường, chỉ hơi lạc ngã ba.",
            combo: 5, autotune: 3, newBest: total > record.best, song: "Mưa Chiều Phố Cũ (Demo)", singer: "Bạn Hát Thử",
            metrics: { pitch: 86, stability: 79, expression: 72, coverage: 91, timing: 83, melody: 77 }
          });
          setTimeout(function () { emit("resultClosed", {}); }, 9000);
        }, 1200);
      }
    }

    setInterval(tick, 66);
    setInterval(shout, 2800);
    setTimeout(function () {
      emit("challenge", { label: "THÁCH ĐẤU", text: "Minh Anh đang giữ 94 điểm. Dám thử không?", best: record.best, holder: record.holder });
    }, 800);
    tick();
  }

  // ---- connection -----------------------------------------------------------------
  function connect() {
    if (typeof EventSource === "undefined") return;
    var source = new EventSource("/api/events");
    source.onopen = function () { emit("connect", {}); };
    source.onerror = function () { emit("disconnect", {}); };
    source.addEventListener("state", function (e) { setState(parse(e.data)); });
    EVENT_TYPES.forEach(function (type) {
      source.addEventListener(type, function (e) { emit(type, parse(e.data)); });
    });
  }

  window.ZorvaScore = api;

  function start() {
    applyOptions();
    if (api.params.demo === "1") runDemo(); else connect();
  }
  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", start);
  else start();
})();
