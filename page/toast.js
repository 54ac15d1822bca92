document.addEventListener("DOMContentLoaded", () => {
  window.quarnToast = (message) => {
    const toast = document.createElement("div");
    toast.innerHTML = message;
    toast.style.cssText =
      "max-width:60%;min-width: 80px;padding:0 12px;height: 32px;color: rgb(255, 255, 255);line-height: 32px;text-align: center;border-radius: 8px;position: fixed; bottom:24px;right: 28px;z-index: 999999;background: rgba(0, 0, 0,.8);font-size: 13px;";
    document.body.appendChild(toast);
    setTimeout(() => {
      const duration = 0.5;
      toast.style.transition = "transform " + duration + "s ease-in, opacity " + duration + "s ease-in";
      toast.style.opacity = "0";
      setTimeout(() => {
        document.body.removeChild(toast);
      }, duration * 1000);
    }, 3000);
  };
});
//# sourceURL=page/toast.js
