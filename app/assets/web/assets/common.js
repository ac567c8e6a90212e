// Shared helpers of the pick and delivery pages. Plain script, no build step.
"use strict";
(function () {
  const ZV = {};

  // An element with properties, attributes ("data-*", "aria-*") and children;
  // text always goes in as text, never as markup.
  ZV.el = function (tag, props, children) {
    const node = document.createElement(tag);
    for (const [k, v] of Object.entries(props || {})) {
      if (v === undefined || v === null || v === false) continue;
      if (k === "class") node.className = v;
      else if (k === "text") node.textContent = v;
      else if (k.startsWith("on")) node.addEventListener(k.slice(2), v);
      else if (k.startsWith("data-") || k.startsWith("aria-") || k === "role" || k === "title" || k === "for")
        node.setAttribute(k, v === true ? "" : String(v));
      else node[k] = v;
    }
    for (const c of [].concat(children || [])) {
      if (c === null || c === undefined || c === false) continue;
      node.appendChild(typeof c === "string" ? document.createTextNode(c) : c);
    }
    return node;
  };

  // A photo of the server's that says so in its place when the server does
  // not give it (any answer but an image: a missing file, a watermark that
  // cannot be drawn), instead of a broken image.
  ZV.UNAVAILABLE = "照片暂不可用";
  ZV.photo = function (props) {
    const img = ZV.el("img", props);
    img.addEventListener("error", () => {
      if (!img.parentNode) return;
      img.replaceWith(ZV.el("div", { class: "unavailable " + (props.class || ""), role: "img", "aria-label": props.alt || ZV.UNAVAILABLE, text: ZV.UNAVAILABLE }));
    });
    return img;
  };

  // "/pick/12?t=..." or "/deliver/12?t=...": the kind, project id and token.
  ZV.route = function () {
    const parts = location.pathname.split("/").filter(Boolean);
    const q = new URLSearchParams(location.search);
    const kind = parts[0] === "deliver" ? "deliver" : "pick";
    const id = /^\d+$/.test(parts[1] || "") ? parts[1] : (q.get("projectId") || "");
    return { kind, projectId: /^\d+$/.test(id) ? id : "", token: q.get("t") || "", query: q };
  };

  // Cents as yuan without trailing zeros, as the desktop shows them.
  ZV.yuan = function (cents) {
    const c = Math.trunc(Number(cents) || 0);
    const m = Math.abs(c);
    let text = (c < 0 ? "-" : "") + Math.floor(m / 100) + "." + String(m % 100).padStart(2, "0");
    text = text.replace(/0$/, "").replace(/0$/, "").replace(/\.$/, "");
    return "¥" + text;
  };

  ZV.bytes = function (n) {
    if (n < 1024) return n + " B";
    const units = ["KB", "MB", "GB"];
    let v = n / 1024;
    let i = 0;
    while (v >= 1024 && i < units.length - 1) { v /= 1024; i++; }
    return v.toFixed(v < 10 ? 1 : 0) + " " + units[i];
  };

  ZV.date = function (ms) {
    const d = new Date(ms);
    const p = (x) => String(x).padStart(2, "0");
    return d.getFullYear() + "-" + p(d.getMonth() + 1) + "-" + p(d.getDate()) + " " + p(d.getHours()) + ":" + p(d.getMinutes());
  };

  let toastTimer = 0;
  ZV.toast = function (text, kind) {
    let box = document.getElementById("toast");
    if (!box) {
      box = ZV.el("div", { id: "toast", role: "status" });
      document.body.appendChild(box);
    }
    box.textContent = text;
    box.className = "toast show " + (kind || "info");
    clearTimeout(toastTimer);
    toastTimer = setTimeout(() => { box.className = "toast"; }, 3200);
  };

  ZV.clear = function (node) { while (node.firstChild) node.removeChild(node.firstChild); return node; };

  // A full-page message in place of the page (a revoked link, a missing project).
  ZV.fatal = function (title, detail) {
    const app = ZV.clear(document.getElementById("app"));
    app.appendChild(ZV.el("div", { class: "fatal", id: "fatal" }, [
      ZV.el("div", { class: "fatal-title", text: title }),
      detail ? ZV.el("div", { class: "fatal-detail", text: detail }) : null,
    ]));
  };

  window.ZV = ZV;

  document.addEventListener("DOMContentLoaded", () => {
    const r = ZV.route();
    if (!r.projectId || !r.token) {
      ZV.fatal("链接不完整", "请使用摄影师发来的完整链接打开");
      return;
    }
    if (r.kind === "deliver") window.ZVDeliver.start(r);
    else window.ZVPick.start(r);
  });
})();
