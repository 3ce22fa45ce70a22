import type { ReactNode, Ref } from 'react';
import { useCloseAsking } from '../unsaved';
import { opener } from './dialogMarks';

export type ButtonVariant = 'primary' | 'secondary' | 'ghost' | 'danger';

export interface ButtonProps {
  children?: ReactNode;
  onClick?: () => void;
  variant?: ButtonVariant;
  size?: 'md' | 'sm';
  disabled?: boolean;
  type?: 'button' | 'submit';
  icon?: ReactNode;
  // Takes the focus when first drawn.
  focus?: boolean;
  title?: string;
  ariaLabel?: string;
  // The id of the hint that tells what the button does.
  describedBy?: string;
  className?: string;
  buttonRef?: Ref<HTMLButtonElement>;
  // Closes the panel or dialog it is in without saving (Cancel, Done, Skip):
  // asks first when that holds typed, unsaved values.
  closes?: boolean;
  // The name of the dialog or panel it opens (`dialogMarks.ts`).
  opens?: string;
}

export function Button({
  children,
  onClick,
  variant = 'primary',
  size = 'md',
  disabled,
  type = 'button',
  icon,
  focus,
  title,
  ariaLabel,
  describedBy,
  className,
  buttonRef,
  closes = false,
  opens,
}: ButtonProps) {
  const ask = useCloseAsking();
  return (
    <button
      ref={buttonRef}
      type={type}
      className={`btn btn-${variant} btn-${size}${className ? ' ' + className : ''}`}
      onClick={closes && onClick ? () => ask(onClick) : onClick}
      disabled={disabled}
      autoFocus={focus}
      title={title}
      aria-label={ariaLabel}
      aria-describedby={describedBy}
      data-primary={variant === 'primary' ? '' : undefined}
      {...opener(opens)}
    >
      {icon !== undefined && icon !== null ? (
        <span className="btn-icon" aria-hidden="true">
          {icon}
        </span>
      ) : null}
      {children}
    </button>
  );
}
