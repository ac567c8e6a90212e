// The customer's delivery page: browses the shared folder page by page,
// shows previews of images and downloads files.
"use strict";
(function () {
  const { el, clear, toast } = window.ZV;
  const PAGE = 80;
  const ERRORS = {
    bad_query: "链接不完整，请使用摄影师发来的完整链接",
    forbidden: "交付链接已失效，请联系摄影师获取新的链接",
    no_root: "摄影师尚未指定交付文件夹",
    root_missing: "交付文件夹已不存在，请联系摄影师",
    bad_path: "路径无效",
    not_found: "文件或文件夹不存在",
    not_file: "这是一个文件夹，无法下载",
    too_large: "文件过大，无法在线打开",
    not_image: "该文件无法预览",
  };
  const IMAGE = /\.(jpe?g|png|gif|webp|bmp|svg)$/i;
  const S = { route: null, rel: "", entries: [], total: 0, loading: false, meta: null };

  function api(name, params) {
    const q = new URLSearchParams(Object.assign({ projectId: S.route.projectId, t: S.route.token }, params || {}));
    return "/deliver/api/" + name + "?" + q.toString();
  }
  async function getJson(name, params) {
    let res;
    try { res = await fetch(api(name, params), { cache: "no-store" }); } catch (_) {
      throw new Error("无法连接到摄影师的电脑，请稍后重试");
    }
    let body = null;
    try { body = await res.json(); } catch (_) { /* not JSON */ }
    if (!res.ok) throw new Error((body && ERRORS[body.error]) || ("请求失败（" + res.status + "）"));
    return body;
  }
  // The folder named after "#"; the root for a malformed one.
  function hashRel() {
    try { return decodeURIComponent(location.hash.slice(1)); } catch (_) { return ""; }
  }
  function join(a, b) { return a ? a + "/" + b : b; }

  async function start(route) {
    S.route = route;
    clear(document.getElementById("app")).appendChild(el("div", { class: "boot", text: "正在打开…" }));
    try {
      S.meta = await getJson("meta");
    } catch (e) {
      window.ZV.fatal("无法打开交付文件夹", e.message);
      return;
    }
    document.title = (S.meta.projectName || "文件交付") + " · 交付";
    window.addEventListener("hashchange", () => open(hashRel()));
    open(hashRel());
  }

  function frame() {
    const app = clear(document.getElementById("app"));
    const crumbs = el("nav", { class: "crumbs", id: "crumbs" });
    const parts = S.rel ? S.rel.split("/") : [];
    crumbs.appendChild(el("a", { href: "#", text: S.meta.rootName || "全部文件" }));
    parts.forEach((part, i) => {
      crumbs.append(" / ", el("a", { href: "#" + encodeURIComponent(parts.slice(0, i + 1).join("/")), text: part }));
    });
    app.append(
      el("header", { class: "topbar" }, [el("div", { class: "title" }, [
        el("span", { class: "name", id: "projectName", text: S.meta.projectName || "文件交付" }),
        el("span", { class: "mode", text: "文件交付" }),
      ])]),
      crumbs,
      el("main", { class: "files", id: "files" }),
      el("div", { class: "more-row", id: "moreRow" }));
  }

  async function open(rel) {
    S.rel = rel || "";
    S.entries = [];
    S.total = 0;
    frame();
    await loadMore();
  }

  async function loadMore() {
    if (S.loading) return;
    S.loading = true;
    const rel = S.rel;
    try {
      const page = await getJson("list", { rel, offset: S.entries.length, limit: PAGE });
      if (rel !== S.rel) return;
      S.total = page.total;
      const files = document.getElementById("files");
      if (!S.entries.length && !page.entries.length) files.appendChild(el("div", { class: "empty", text: "文件夹是空的" }));
      for (const entry of page.entries) {
        S.entries.push(entry);
        files.appendChild(row(entry));
      }
      const more = clear(document.getElementById("moreRow"));
      more.appendChild(el("span", { class: "hint", id: "shownCount", text: "已显示 " + S.entries.length + " / " + S.total }));
      if (S.entries.length < S.total) more.appendChild(el("button", { class: "ghost", id: "loadMore", text: "加载更多", onclick: loadMore }));
    } catch (e) {
      toast(e.message, "error");
    } finally {
      S.loading = false;
    }
  }

  function row(entry) {
    const rel = join(S.rel, entry.name);
    if (entry.isDir) {
      return el("a", { class: "entry dir", href: "#" + encodeURIComponent(rel), "data-name": entry.name }, [
        el("span", { class: "icon folder", "aria-hidden": "true" }), el("span", { class: "ename", text: entry.name }),
        el("span", { class: "emeta", text: window.ZV.date(entry.mtimeMs) }),
      ]);
    }
    const image = IMAGE.test(entry.name);
    const icon = image
      ? ZV.photo({ class: "preview", loading: "lazy", alt: entry.name, src: api("preview", { rel }), onclick: () => viewer(rel, entry) })
      : el("span", { class: "icon doc", "aria-hidden": "true" });
    return el("div", { class: "entry file", "data-name": entry.name }, [
      icon,
      el("span", { class: "ename", text: entry.name }),
      el("span", { class: "emeta", text: window.ZV.bytes(entry.size) + " · " + window.ZV.date(entry.mtimeMs) }),
      el("a", { class: "download", href: api("file", { rel, download: 1 }), download: entry.name, text: "下载" }),
    ]);
  }

  function viewer(rel, entry) {
    const shade = el("div", { class: "viewer", id: "viewer", onclick: (e) => { if (e.target === shade) shade.remove(); } }, [
      el("img", { class: "big", alt: entry.name, src: api("preview", { rel }) }),
      el("button", { class: "nav close", text: "×", onclick: () => shade.remove() }),
      el("div", { class: "viewer-name" }, [entry.name + "  ",
        el("a", { class: "download", href: api("file", { rel, download: 1 }), download: entry.name, text: "下载原图" })]),
    ]);
    document.body.appendChild(shade);
  }

  window.ZVDeliver = { start, state: S };
})();
