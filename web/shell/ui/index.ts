// The UI kit: every control of the page is built from these.
export * from "./alert_dialog";
export * from "./app_link";
export * from "./badge";
export * from "./button";
export * from "./cn";
export * from "./dropdown_menu";
export * from "./fields";
export * from "./input";
export * from "./modal";
export * from "./rows";
export * from "./scroll_area";
export * from "./scroll_edges";
export * from "./select";
export * from "./separator";
export * from "./sheet";
export * from "./skeleton";
export * from "./theme_mode_toggle";
