export { Badge, EmptyState, FlowerBurst, MoreOptions, SectionHeader } from './Blocks';
export type { BadgeVariant } from './Blocks';
export { Button } from './Button';
export { opener } from './dialogMarks';
export type { ButtonProps, ButtonVariant } from './Button';
export { ConfirmDialog } from './ConfirmDialog';
export { DataTable } from './DataTable';
export type { Column } from './DataTable';
export {
  CheckLine,
  Field,
  NumberInput,
  RadioChoice,
  Select,
  TextInput,
  Toggle,
  useFieldId,
  useFieldNote,
} from './Field';
export type { SelectOption } from './Field';
export { FormError, MissingNote, useMissingGuard } from './FormError';
export { ItemForm, useItemForm, useSend } from './ItemForm';
export { Modal, ModalButtons } from './Modal';
export { MonthPicker } from './MonthPicker';
export { NameText, slashBreaks } from './NameText';
export { Popover } from './Popover';
export { SlidePanel } from './SlidePanel';
export { Spinner } from './Spinner';
export { HelpBlock, markAmounts, NoteLines, TipLine } from './Tips';
export type { NoteLine } from './Tips';
export { Toast } from './Toast';
export { ViewHeader } from './ViewHeader';
